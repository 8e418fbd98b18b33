/*
 * Gathers decoded characters into line_ and writes them out as UTF-8 when a break ends the line.
 * With tabs expanded, a tab becomes spaces at once, or waits in pending_ if its stop is aligned,
 * since the padding depends on the text that follows. Finish must come last, to write a line no
 * break has ended.
 */
#include "text_sink.h"

#include <algorithm>

namespace wmhost {

// The indent is put in when the first character or tab arrives, so an empty line carries no
// spaces.
void TextSink::StartLine() {
  if (lineStarted_) return;
  lineStarted_ = true;
  line_.assign(static_cast<size_t>(std::max(indentColumns_, 0)), U' ');
}

void TextSink::Characters(const int32_t *chars, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const char32_t c = options_.charset->Decode(static_cast<uint32_t>(chars[i]));
    if (c == 0) continue;  // control characters, 0xFFFF and bytes the set leaves out
    StartLine();
    line_.push_back(c);
  }
}

void TextSink::Special(int32_t code) {
  if (code == SO_SPECIAL_TAB) Tab();
}

void TextSink::Tab() {
  StartLine();
  if (!options_.expandTabs) {
    line_.push_back(U'\t');
    return;
  }
  // Must come before the column is measured: padding the earlier tab lengthens the line, and the
  // new tab starts from its new end.
  ResolvePendingTab();
  const int column = static_cast<int>(line_.size());
  const TabColumn stop = ruler_.Next(column);
  if (stop.aligned) {
    // Nothing is inserted yet; textStart marks where the padding will go once the text behind the
    // tab is complete.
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
  // The view looks into line_ itself, so the padding is worked out before Pad inserts and shifts
  // the text.
  Pad(tab.textStart,
      AlignedTabPadding(tab.column, static_cast<int>(tab.textStart), behind, tab.alignChar));
}

void TextSink::Pad(size_t at, int spaces) { line_.insert(at, static_cast<size_t>(spaces), U' '); }

void TextSink::EndLine(bool pageBreak) {
  // The end of the line also ends the text of a waiting aligned tab.
  ResolvePendingTab();
  std::string &out = out_.text();
  for (char32_t c : line_) AppendUtf8(out, c);
  if (pageBreak) out.push_back('\f');
  out.push_back('\n');
  line_.clear();
  lineStarted_ = false;
  out_.Made();
}

void TextSink::Break(int32_t type, int32_t, uint16_t, BreakKind kind) {
  // Writes no newline of its own; a line still open is left to Finish.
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
      if (lineStarted_ &&
          std::all_of(line_.begin(), line_.end(), [](char32_t c) { return c == U' '; })) {
        line_.assign(static_cast<size_t>(std::max(indentColumns_, 0)), U' ');
      }
      break;
    // Stops gather in incoming_ and take effect together at the set's end; until then tabs use the
    // previous ruler.
    case SO_PROPERTY_TAB_SET_BEGIN: incoming_.clear(); break;
    case SO_PROPERTY_TAB_SET_END: ruler_ = TabRuler(incoming_); break;
  }
}

void TextSink::Finish() {
  if (lineStarted_) EndLine();
  out_.Flush();
}

}  // namespace wmhost
