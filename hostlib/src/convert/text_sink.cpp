/*
 * Gathers a paragraph in a column line and appends it to the output buffer when a break or the
 * finish ends it.
 */
#include "convert/text_sink.h"

namespace wmhost {

void TextSink::Characters(const int32_t *chars, size_t count) { line_.Characters(chars, count); }

void TextSink::Special(int32_t code) {
  if (code != SO_SPECIAL_TAB) return;
  if (options_.expandTabs) {
    line_.Tab();
  } else {
    line_.TabCharacter();
  }
}

void TextSink::EndLine(bool pageBreak) {
  line_.EndLine();
  std::string &out = out_.text();
  out.append(line_.cells().line());
  if (pageBreak) out.push_back('\f');
  out.push_back('\n');
  line_.cells().Clear();
  out_.Made();
}

void TextSink::Break(int32_t type, int32_t, uint16_t, BreakKind kind) {
  // The end of the document writes no line; Finish ends one that was started, so text behind the
  // last break is kept without adding an empty line.
  if (type == SO_BREAK_END_OF_DOCUMENT) return;
  EndLine(kind == BreakKind::kPage);
}

void TextSink::TabStop(const TabStopRecord &stop) { line_.TabStop(stop); }

void TextSink::Property(int32_t selector, int32_t a, int32_t, int32_t) {
  line_.Property(selector, a);
}

void TextSink::Finish() {
  if (line_.started()) EndLine();
  out_.Flush();
}

}  // namespace wmhost
