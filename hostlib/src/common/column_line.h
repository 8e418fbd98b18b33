// A paragraph's line on the monospaced column grid, as `text --expand-tabs`
// prints it and the renderer draws it: the indent as leading spaces (an
// indent set while the line holds only spaces takes their place), text on
// the grid as the tab ruler places it (a tab to an aligned stop waits for
// the text behind it), tab set changes taking effect at their end.
//
// ColumnLine makes the line in a store of cells, which decides what a cell
// keeps: Utf8Cells keeps the characters alone, as UTF-8 in the output
// itself; the renderer's store keeps a look per cell and where the indent
// changed.  A store gives:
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

  // A tab kept as one character, which the store appends with append();
  // it is not a space.
  template <typename AppendFn>
  void TabCharacter(AppendFn append) {
    StartLine();
    blank_ = false;
    append(cells_);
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

// A line's cells as UTF-8, made in place at the end of a string (the
// output the line goes to): a column is a code point, counted when the
// columns are asked for.
class Utf8Cells {
 public:
  explicit Utf8Cells(std::string &text) : text_(text) { StartAtEnd(); }

  // The next line begins where the string ends now.
  void StartAtEnd() {
    start_ = counted_ = text_.size();
    columns_ = 0;
  }
  std::string &text() { return text_; }

  void Begin() {}
  void Indent(int columns) {
    text_.resize(start_);
    text_.append(static_cast<size_t>(columns), ' ');
    counted_ = text_.size();
    columns_ = columns;
  }
  void Append(const Charset &set, const int32_t *chars, size_t count) {
    AppendReady(text_, set.Utf8Table(), chars, count);
  }
  size_t End() const { return text_.size(); }
  int Column() {
    columns_ += CodePoints(counted_, text_.size());
    counted_ = text_.size();
    return columns_;
  }
  void InsertFiller(size_t at, int count) {
    if (count <= 0) return;
    Column();
    text_.insert(at, static_cast<size_t>(count), ' ');
    counted_ += static_cast<size_t>(count);
    columns_ += count;
  }
  size_t Find(size_t from, char32_t c) const {
    char utf8[4];
    const std::string_view encoded(utf8, static_cast<size_t>(PutUtf8(utf8, c) - utf8));
    const size_t found = std::string_view(text_).find(encoded, from);
    return found == std::string_view::npos ? std::u32string_view::npos : found;
  }
  int ColumnsBetween(size_t from, size_t to) const { return CodePoints(from, to); }
  void IndentChanged(int) {}

 private:
  // The code points of text_[from, to): the bytes that are no UTF-8
  // continuation byte.
  int CodePoints(size_t from, size_t to) const {
    int count = 0;
    for (size_t i = from; i < to; ++i) {
      count += static_cast<signed char>(text_[i]) >= static_cast<signed char>(0xC0);
    }
    return count;
  }

  std::string &text_;
  size_t start_ = 0;
  size_t counted_ = 0;  // columns_ counts the code points up to here
  int columns_ = 0;
};

}  // namespace wmhost

#endif
