// A paragraph's line on the monospaced column grid, as `text --expand-tabs`
// prints it and the renderer draws it: the indent as leading spaces (an
// indent set while the line holds only spaces takes their place), text on
// the grid as the tab ruler places it (a tab to an aligned stop waits for
// the text behind it), tab set changes taking effect at their end.
//
// ColumnLine makes the line in a store of cells, which decides what a cell
// keeps: Utf8Cells keeps the characters alone, as UTF-8; the renderer's store keeps a look per cell
// and where the indent changed.  A store gives:
//   void Begin();                         a line begins (before its indent)
//   void Indent(int columns);             the line becomes that many filler spaces
//   void Append(const Charset &, const int32_t *chars, size_t count);
//                                         the characters with a printable form, first one printable
//   size_t End() const;                   where the next cell goes
//   int Column();                         the columns the line takes
//   void InsertFiller(size_t at, int n);  n filler spaces at a place End() gave
//   size_t Find(size_t from, char32_t c) const;   the place of the first c, or npos
//   int ColumnsBetween(size_t from, size_t to) const;
//   void IndentChanged(int columns);      text stands before a new indent
#ifndef WORDMARC_HOST_COLUMN_LINE_H
#define WORDMARC_HOST_COLUMN_LINE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "charset/charset.h"
#include "common/sink.h"
#include "common/tab_ruler.h"

namespace wmhost {

template <typename Cells>
class ColumnLine {
 public:
  template <typename... Args>
  explicit ColumnLine(const Charset &charset, Args &&...cellArgs)
      : charset_(charset), cells_(std::forward<Args>(cellArgs)...) {}

  Cells &cells() { return cells_; }
  const Cells &cells() const { return cells_; }
  bool started() const { return started_; }

  // Control characters, 0xFFFF and bytes the set leaves out take no cell.
  void Characters(const int32_t *chars, size_t count) {
    const size_t first = FirstPrintable(charset_, chars, count);
    if (first == count) return;
    StartLine();
    // Blank until a character other than a space: one look at most runs.
    if (blank_) blank_ = AllSpaces(chars + first, count - first);
    cells_.Append(charset_, chars + first, count - first);
  }

  // A tab on the grid: to the ruler's next stop.
  void Tab() {
    StartLine();
    ResolvePendingTab();
    const int column = cells_.Column();
    const TabColumn stop = ruler_.Next(column);
    if (stop.aligned) {
      pending_ = PendingTab{stop.column, stop.alignChar, cells_.End(), column};
    } else {
      cells_.InsertFiller(cells_.End(), stop.column - column);
    }
  }

  // A tab kept as a tab character (a store's AppendTabCharacter()): it is
  // not a space.
  void TabCharacter() {
    StartLine();
    blank_ = false;
    cells_.AppendTabCharacter();
  }

  void TabStop(const TabStopRecord &stop) { incoming_.push_back(TabColumnOf(stop, charset_)); }

  // The indent and the tab sets; other properties are not the line's.
  void Property(int32_t selector, int32_t a) {
    switch (selector) {
      case SO_PROPERTY_INDENT:
        indentColumns_ = a / kTwipsPerColumn;
        if (!started_) break;
        // An indent that arrives before any text of the line applies to it.
        if (blank_) {
          Indent();
        } else {
          cells_.IndentChanged(std::max(indentColumns_, 0));
        }
        break;
      case SO_PROPERTY_TAB_SET_BEGIN: incoming_.clear(); break;
      case SO_PROPERTY_TAB_SET_END: ruler_ = TabRuler(incoming_); break;
    }
  }

  // The line is complete: an aligned tab still waiting is placed.  The
  // store holds the line until the next one begins.
  void EndLine() {
    ResolvePendingTab();
    started_ = false;
  }

 private:
  // A tab to an aligned stop waits for the text behind it, which starts
  // at textAt, on textColumn.
  struct PendingTab {
    int stopColumn;
    char32_t alignChar;
    size_t textAt;
    int textColumn;
  };

  void StartLine() {
    if (started_) return;
    started_ = true;
    cells_.Begin();
    Indent();
  }

  // Puts the indent at the start of the line, in place of what it holds.
  void Indent() {
    cells_.Indent(std::max(indentColumns_, 0));
    blank_ = true;
    // A tab still waiting for its text now waits behind the indent.
    if (pending_) {
      pending_->textAt = cells_.End();
      pending_->textColumn = cells_.Column();
    }
  }

  void ResolvePendingTab() {
    if (!pending_) return;
    const PendingTab tab = *pending_;
    pending_.reset();
    const size_t found =
        tab.alignChar == 0 ? std::u32string_view::npos : cells_.Find(tab.textAt, tab.alignChar);
    const int anchor = found == std::u32string_view::npos
                           ? cells_.Column() - tab.textColumn
                           : cells_.ColumnsBetween(tab.textAt, found);
    cells_.InsertFiller(tab.textAt, AlignedTabPadding(tab.stopColumn, tab.textColumn, anchor));
  }

  bool AllSpaces(const int32_t *chars, size_t count) const {
    for (size_t i = 0; i < count; ++i) {
      const char32_t c = charset_.Decode(static_cast<uint32_t>(chars[i]));
      if (c != 0 && c != U' ') return false;
    }
    return true;
  }

  const Charset &charset_;
  Cells cells_;
  bool started_ = false;
  bool blank_ = true;  // the line holds nothing but spaces
  int indentColumns_ = 0;
  TabRuler ruler_;
  std::vector<TabColumn> incoming_;
  std::optional<PendingTab> pending_;
};

// A line's cells as UTF-8 in a buffer of its own, the text output's: each
// character's bytes written straight in, the columns counted as they come
// (every character one column).  The buffer keeps its size from line to line.
class Utf8Cells {
 public:
  // countColumns false: the line only ever takes characters and tab
  // characters, its columns are never asked for and not counted.
  explicit Utf8Cells(bool countColumns) : countColumns_(countColumns) {}

  std::string_view line() const { return {data_.get(), size_}; }
  // Empties the line for the next one.
  void Clear() {
    size_ = 0;
    columns_ = 0;
  }
  void AppendTabCharacter() {
    Reserve(1);
    data_[size_++] = '\t';
    ++columns_;
  }

  void Begin() {}
  void Indent(int columns) {
    size_ = 0;
    if (columns <= 0) {
      columns_ = 0;
      return;
    }
    Reserve(static_cast<size_t>(columns));
    std::memset(data_.get(), ' ', static_cast<size_t>(columns));
    size_ = static_cast<size_t>(columns);
    columns_ = columns;
  }
  void Append(const Charset &set, const int32_t *chars, size_t count) {
    // Room for each character's whole entry, the last one's too.
    Reserve((count + 1) * sizeof(Utf8Char));
    if (countColumns_) {
      size_ = Put<true>(set.Utf8Table(), chars, count);
    } else {
      size_ = Put<false>(set.Utf8Table(), chars, count);
    }
  }
  size_t End() const { return size_; }
  int Column() const { return columns_; }
  void InsertFiller(size_t at, int count) {
    if (count <= 0) return;
    const size_t n = static_cast<size_t>(count);
    const size_t behind = size_ - at;
    constexpr size_t kShort = 16;
    Reserve(n + kShort);
    char *data = data_.get();
    if (n <= kShort && behind <= kShort) {
      // A tab's few spaces before a few characters: moved in blocks of a
      // fixed size, which take no call (the bytes past the end are spare room).
      char moved[kShort];
      std::memcpy(moved, data + at, kShort);
      std::memset(data + at, ' ', kShort);
      std::memcpy(data + at + n, moved, kShort);
    } else {
      std::memmove(data + at + n, data + at, behind);
      std::memset(data + at, ' ', n);
    }
    size_ += n;
    columns_ += count;
  }
  size_t Find(size_t from, char32_t c) const {
    if (c < 0x80) {
      // The text behind a tab is a few bytes long.
      const char ascii = static_cast<char>(c);
      for (size_t i = from; i < size_; ++i) {
        if (data_[i] == ascii) return i;
      }
      return std::u32string_view::npos;
    }
    char utf8[4];
    const std::string_view encoded(utf8, static_cast<size_t>(PutUtf8(utf8, c) - utf8));
    const size_t found = line().find(encoded, from);
    return found == std::string_view::npos ? std::u32string_view::npos : found;
  }
  int ColumnsBetween(size_t from, size_t to) const {
    // A line of as many bytes as columns has one byte a character.
    if (size_ == static_cast<size_t>(columns_)) return static_cast<int>(to - from);
    int count = 0;
    for (size_t i = from; i < to; ++i) {
      // Every byte but a continuation byte starts a character.
      count += static_cast<signed char>(data_[i]) >= static_cast<signed char>(0xC0);
    }
    return count;
  }
  void IndentChanged(int) {}

 private:
  // Room for n bytes more.
  void Reserve(size_t n) {
    if (size_ + n <= capacity_) return;
    const size_t capacity = std::max({size_ + n, 2 * capacity_, size_t{256}});
    // Left uninitialised, as it is written before it is read (the page's
    // standard library has no make_unique_for_overwrite).
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }

  // Writes the characters' UTF-8 at the end; returns the new size.
  template <bool kCount>
  size_t Put(const Utf8Char *table, const int32_t *chars, size_t count) {
    char *p = data_.get() + size_;
    size_t columns = 0;
    // Bytes 32 to 126 are their own UTF-8 in every set: a block of those
    // alone, which the compiler tests a vector at a time, is copied.
    constexpr size_t kBlock = 16;
    const auto plain = [&](const int32_t *from) {
      uint32_t outside = 0;
      for (size_t k = 0; k < kBlock; ++k) {
        outside |= static_cast<uint32_t>(from[k]) - 0x20u >= 0x5Fu;
      }
      if (outside != 0) return false;
      for (size_t k = 0; k < kBlock; ++k) p[k] = static_cast<char>(from[k]);
      p += kBlock;
      columns += kBlock;
      return true;
    };
    const auto mapped = [&](const int32_t *from, size_t n) {
      for (size_t k = 0; k < n; ++k) {
        const uint32_t c = static_cast<uint32_t>(from[k]);
        const Utf8Char &entry = table[c < 256 ? c : 0];
        std::memcpy(p, &entry, sizeof entry);
        p += entry.length;
        if constexpr (kCount) columns += entry.length != 0;
      }
    };
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
      if (!plain(chars + i)) mapped(chars + i, kBlock);
    }
    // The rest, as short as a table's runs: copied up to the first other
    // byte, one at a time (a loop a vector at a time costs more on a few).
    const int32_t *from = chars + i;
    const int32_t *const end = chars + count;
    char *const copied = p;
    while (from != end && static_cast<uint32_t>(*from) - 0x20u < 0x5Fu) {
      *p++ = static_cast<char>(*from++);
    }
    columns += static_cast<size_t>(p - copied);
    mapped(from, static_cast<size_t>(end - from));
    if constexpr (kCount) columns_ += static_cast<int>(columns);
    return static_cast<size_t>(p - data_.get());
  }

  bool countColumns_;
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  int columns_ = 0;
};

}  // namespace wmhost

#endif
