#include "convert/text_sink.h"

#include <algorithm>

namespace wmhost {

void TextSink::StartLine() {
  if (lineStarted_) return;
  lineStarted_ = true;
  Indent();
}

void TextSink::Indent() {
  const size_t spaces = static_cast<size_t>(std::max(indentColumns_, 0));
  if (options_.expandTabs) {
    line_.assign(spaces, U' ');
    // A tab still waiting for its text now waits behind the indent.
    if (pending_) pending_->textStart = line_.size();
  } else {
    std::string &out = out_.text();
    out.resize(lineStart_);
    out.append(spaces, ' ');
  }
}

bool TextSink::LineIsBlank() const {
  if (options_.expandTabs) {
    return std::all_of(line_.begin(), line_.end(), [](char32_t c) { return c == U' '; });
  }
  const std::string &out = out_.text();
  return std::all_of(out.begin() + static_cast<std::ptrdiff_t>(lineStart_), out.end(),
                     [](char c) { return c == ' '; });
}

void TextSink::Characters(const int32_t *chars, size_t count) {
  // Control characters, 0xFFFF and bytes the set leaves out have no text.
  const Charset &set = *options_.charset;
  const size_t first = FirstPrintable(set, chars, count);
  if (first == count) return;
  StartLine();
  if (!options_.expandTabs) {
    // Without columns to count, the text goes out as it comes.
    AppendReady(out_.text(), set.Utf8Table(), chars + first, count - first);
    return;
  }
  // A table's runs are a few characters long: appending them one by one
  // costs less than a copy of a few bytes.
  constexpr size_t kShortRun = 16;
  if (count - first <= kShortRun) {
    for (size_t i = first; i < count; ++i) {
      const char32_t c = set.Decode(static_cast<uint32_t>(chars[i]));
      if (c != 0) line_.push_back(c);
    }
    return;
  }
  constexpr size_t kPiece = 256;
  char32_t piece[kPiece];
  for (size_t i = first; i < count; i += kPiece) {
    line_.append(piece, DecodeInto(set, chars + i, std::min(count - i, kPiece), piece));
  }
}

void TextSink::Special(int32_t code) {
  if (code == SO_SPECIAL_TAB) Tab();
}

void TextSink::Tab() {
  StartLine();
  if (!options_.expandTabs) {
    out_.text().push_back('\t');
    return;
  }
  ResolvePendingTab();
  const int column = static_cast<int>(line_.size());
  const TabColumn stop = ruler_.Next(column);
  if (stop.aligned) {
    pending_ = PendingTab{stop.column, stop.alignChar, line_.size()};
  } else {
    Pad(line_.size(), stop.column - column);
  }
}

void TextSink::ResolvePendingTab() {
  if (!pending_) return;
  const PendingTab tab = *pending_;
  pending_.reset();
  const std::u32string_view behind = std::u32string_view(line_).substr(tab.textStart);
  Pad(tab.textStart,
      AlignedTabPadding(tab.column, static_cast<int>(tab.textStart), behind, tab.alignChar));
}

void TextSink::Pad(size_t at, int spaces) { line_.insert(at, static_cast<size_t>(spaces), U' '); }

void TextSink::EndLine(bool pageBreak) {
  ResolvePendingTab();
  std::string &out = out_.text();
  AppendUtf8(out, line_);
  if (pageBreak) out.push_back('\f');
  out.push_back('\n');
  line_.clear();
  lineStarted_ = false;
  out_.Made();
  lineStart_ = out.size();
}

void TextSink::Break(int32_t type, int32_t, uint16_t, BreakKind kind) {
  if (type == SO_BREAK_END_OF_DOCUMENT) return;
  EndLine(kind == BreakKind::kPage);
}

void TextSink::TabStop(const TabStopRecord &stop) {
  incoming_.push_back(TabColumnOf(stop, *options_.charset));
}

void TextSink::Property(int32_t selector, int32_t a, int32_t, int32_t) {
  switch (selector) {
    case SO_PROPERTY_INDENT:
      indentColumns_ = a / kTwipsPerColumn;
      // An indent that arrives before any text of the line applies to it.
      if (lineStarted_ && LineIsBlank()) Indent();
      break;
    case SO_PROPERTY_TAB_SET_BEGIN: incoming_.clear(); break;
    case SO_PROPERTY_TAB_SET_END: ruler_ = TabRuler(incoming_); break;
  }
}

void TextSink::Finish() {
  if (lineStarted_) EndLine();
  out_.Flush();
}

}  // namespace wmhost
