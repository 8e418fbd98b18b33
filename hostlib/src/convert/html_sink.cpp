#include "convert/html_sink.h"

#include <algorithm>
#include <charconv>

#include "common/markup_escape.h"
#include "common/style.h"
#include "common/units.h"

namespace wmhost {
namespace {

// Attribute codes written as classes, in the order they appear in class lists.
constexpr int32_t kClassAttributes[] = {SO_ATTRIBUTE_ESCAPE7_BIT40, SO_ATTRIBUTE_ESCAPE7_BIT20,
                                        SO_ATTRIBUTE_ESCAPE4, SO_ATTRIBUTE_ESCAPE6};

// A run of text in one style: raised and lowered as <sup> and <sub>, the
// other attributes and the region as classes.
void WriteRun(std::string &out, TextStyle style, std::u32string_view text) {
  const bool raised = (style & kStyleRaised) != 0;
  const bool lowered = (style & kStyleLowered) != 0;
  if (raised) out += "<sup>";
  if (lowered) out += "<sub>";
  bool classed = false;
  for (int32_t code : kClassAttributes) {
    if ((style & StyleBit(code)) == 0) continue;
    out += classed ? " wm-a" : "<span class=\"wm-a";
    char digits[8];
    out.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, code).ptr -
                                           digits));
    classed = true;
  }
  if ((style & kStyleRegion) != 0) {
    out += classed ? " wm-region" : "<span class=\"wm-region";
    classed = true;
  }
  if (classed) out += "\">";
  AppendHtmlEscaped(out, text);
  if (classed) out += "</span>";
  if (lowered) out += "</sub>";
  if (raised) out += "</sup>";
}

}  // namespace

const char *HtmlStylesheet() {
  // 12pt monospace makes one character 144 twips wide, the document's column.
  static const std::string sheet =
      std::string(
          "body { font-family: monospace; font-size: 12pt; line-height: 12pt; margin: 2em; }\n"
          "p { margin: 0; white-space: pre-wrap; tab-size: 8; }\n"
          ".wm-a2 { font-weight: bold; }\n"
          ".wm-a3 { text-decoration: underline; }\n"
          ".wm-a4 { font-style: italic; }\n"
          ".wm-a12 { outline: 1px solid currentColor; }\n"
          ".wm-region { background: #eef3ff; }\n"
          "hr.wm-page-break { break-after: page; border: none; border-top: 1px dashed #999; }\n") +
      TabLayoutStylesheet();
  return sheet.c_str();
}

HtmlSink::HtmlSink(HtmlOptions options, ByteOutput &out)
    : options_(std::move(options)), output_(out), out_(output_.text()) {
  out_ += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  // The caller's UTF-8, with what a page may not hold dropped.
  AppendXmlEscapedUtf8(out_, options_.title);
  out_ += "</title>\n<style>\n";
  out_ += HtmlStylesheet();
  out_ += "</style>\n</head>\n<body>\n";
}

void HtmlSink::OpenParagraph() {
  if (paragraphOpen_) return;
  paragraphOpen_ = true;
  paragraphHasContent_ = false;
  std::string style;
  if (indentTwips() != 0) style += "margin-left: " + TwipsAsPoints(indentTwips()) + ";";
  if (spacingTwips() != kSingleSpacingTwips) {
    if (!style.empty()) style += " ";
    style += "line-height: " + TwipsAsPoints(spacingTwips()) + ";";
  }
  out_ += style.empty() ? "<p>" : "<p style=\"" + style + "\">";
  // The text starts on the indent's column, as in the text output.
  held_.Clear(std::max(indentTwips(), 0) / kTwipsPerColumn);
  laidOut_ = false;
  heldTooLong_ = false;
}

void HtmlSink::WriteHeld() {
  if (laidOut_ && !heldTooLong_) {
    held_.Write(out_, WriteRun);
  } else {
    held_.WritePlain(out_, WriteRun);
  }
  held_.Clear();
  output_.Made();
}

void HtmlSink::WriteIfTooLong() {
  if (held_.size() < kMaxHeldCharacters) return;
  WriteHeld();
  heldTooLong_ = true;
}

void HtmlSink::CloseParagraph() {
  if (!paragraphOpen_) return;
  WriteHeld();
  if (!paragraphHasContent_) {
    // An empty paragraph keeps its line, as a blank line of the document.
    out_ += "<br>";
  }
  out_ += "</p>\n";
  paragraphOpen_ = false;
  output_.Made();
}

void HtmlSink::Characters(const int32_t *chars, size_t count) {
  const Charset &set = *options_.charset;
  size_t i = FirstPrintable(set, chars, count);
  if (i == count) return;
  OpenParagraph();
  // Decoded in pieces on the stack.
  constexpr size_t kPiece = 256;
  char32_t piece[kPiece];
  for (; i < count; i += kPiece) {
    held_.Text(style(), std::u32string_view(
                            piece, DecodeInto(set, chars + i, std::min(count - i, kPiece), piece)));
  }
  paragraphHasContent_ = true;
  WriteIfTooLong();
}

void HtmlSink::Special(int32_t code) {
  if (code != SO_SPECIAL_TAB) return;
  OpenParagraph();
  held_.Tab(ruler_, style());
  if (!ruler_.empty()) laidOut_ = true;
  paragraphHasContent_ = true;
  WriteIfTooLong();
}

void HtmlSink::TabSetEnded(const std::vector<TabStopRecord> &stops) {
  std::vector<TabColumn> columns;
  columns.reserve(stops.size());
  for (const TabStopRecord &stop : stops) columns.push_back(TabColumnOf(stop, *options_.charset));
  ruler_ = TabRuler(std::move(columns));
}

void HtmlSink::Break(int32_t type, int32_t, uint16_t, BreakKind kind) {
  if (type == SO_BREAK_END_OF_DOCUMENT) return;
  if (kind == BreakKind::kPage) {
    // The page break ends the text before it; it is not a paragraph itself.
    if (paragraphOpen_) CloseParagraph();
    out_ += "<hr class=\"wm-page-break\">\n";
    return;
  }
  OpenParagraph();
  CloseParagraph();
}

void HtmlSink::Finish() {
  if (finished_) return;
  finished_ = true;
  if (paragraphOpen_ && paragraphHasContent_) CloseParagraph();
  out_ += "</body>\n</html>\n";
  output_.Flush();
}

}  // namespace wmhost
