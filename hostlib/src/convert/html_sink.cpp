#include "convert/html_sink.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/style.h"
#include "export/xml_text.h"

namespace wmhost {
namespace {

constexpr int32_t kDefaultSpacingTwips = 240;
constexpr int32_t kTwipsPerPoint = 20;
// Attribute codes written as classes, in the order they appear in class lists.
constexpr int32_t kClassAttributes[] = {SO_ATTRIBUTE_ESCAPE7_BIT40, SO_ATTRIBUTE_ESCAPE7_BIT20,
                                        SO_ATTRIBUTE_ESCAPE4, SO_ATTRIBUTE_ESCAPE6};

std::string Points(int32_t twips) {
  char text[32];
  std::snprintf(text, sizeof text, "%gpt", static_cast<double>(twips) / kTwipsPerPoint);
  return text;
}

void AppendEscaped(std::string &out, char32_t c) {
  switch (c) {
    case U'&': out += "&amp;"; break;
    case U'<': out += "&lt;"; break;
    case U'>': out += "&gt;"; break;
    case U'"': out += "&quot;"; break;
    default: AppendUtf8(out, c);
  }
}

// What the page writes for each code point below 256 ("&quot;" is the longest).
using Escaped = ReadyBytes<8>;
const Escaped *EscapedTable() {
  static const std::array<Escaped, 256> table = [] {
    std::array<Escaped, 256> made{};
    for (char32_t c = 0; c < 256; ++c) {
      std::string text;
      AppendEscaped(text, c);
      text.copy(made[c].bytes, sizeof made[c].bytes);
      made[c].length = static_cast<uint8_t>(text.size());
    }
    return made;
  }();
  return table.data();
}

void AppendEscaped(std::string &out, std::u32string_view text) {
  // Made in pieces on the stack, each character an entry of the table or
  // at most four bytes of UTF-8, and appended at once.
  const Escaped *table = EscapedTable();
  constexpr size_t kPiece = 256;
  char piece[(kPiece + 1) * sizeof(Escaped)];
  for (size_t i = 0; i < text.size();) {
    const size_t end = std::min(text.size(), i + kPiece);
    char *p = piece;
    for (; i < end; ++i) {
      const char32_t c = text[i];
      if (c < 256) {
        std::memcpy(p, &table[c], sizeof(Escaped));
        p += table[c].length;
      } else {
        p = PutUtf8(p, c);
      }
    }
    out.append(piece, static_cast<size_t>(p - piece));
  }
}

// A run of text in one style: raised and lowered as <sup> and <sub>, the
// other attributes and the region as classes.
void WriteRun(std::string &out, uint32_t style, std::u32string_view text) {
  const bool raised = (style & StyleBit(SO_ATTRIBUTE_RAISED)) != 0;
  const bool lowered = (style & StyleBit(SO_ATTRIBUTE_LOWERED)) != 0;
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
  if ((style & WMH_STYLE_REGION) != 0) {
    out += classed ? " wm-region" : "<span class=\"wm-region";
    classed = true;
  }
  if (classed) out += "\">";
  AppendEscaped(out, text);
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
  if (indentTwips_ != 0) style += "margin-left: " + Points(indentTwips_) + ";";
  if (spacingTwips_ != kDefaultSpacingTwips) {
    if (!style.empty()) style += " ";
    style += "line-height: " + Points(spacingTwips_) + ";";
  }
  out_ += style.empty() ? "<p>" : "<p style=\"" + style + "\">";
  // The text starts on the indent's column, as in the text output.
  held_.Clear(std::max(indentTwips_, 0) / kTwipsPerColumn);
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
    held_.Text(style_, std::u32string_view(
                           piece, DecodeInto(set, chars + i, std::min(count - i, kPiece), piece)));
  }
  paragraphHasContent_ = true;
  WriteIfTooLong();
}

void HtmlSink::Special(int32_t code) {
  if (code != SO_SPECIAL_TAB) return;
  OpenParagraph();
  held_.Tab(ruler_, style_);
  if (!ruler_.empty()) laidOut_ = true;
  paragraphHasContent_ = true;
  WriteIfTooLong();
}

void HtmlSink::TabStop(const TabStopRecord &stop) {
  incoming_.push_back(TabColumnOf(stop, *options_.charset));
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

void HtmlSink::Spacing(int32_t, int32_t twips, int32_t, int32_t) { spacingTwips_ = twips; }

void HtmlSink::Property(int32_t selector, int32_t a, int32_t b, int32_t) {
  style_ = StyleAfter(style_, selector, a, b);
  switch (selector) {
    case SO_PROPERTY_INDENT: indentTwips_ = a; break;
    case SO_PROPERTY_TAB_SET_BEGIN: incoming_.clear(); break;
    case SO_PROPERTY_TAB_SET_END: ruler_ = TabRuler(incoming_); break;
  }
}

void HtmlSink::Finish() {
  if (finished_) return;
  finished_ = true;
  if (paragraphOpen_ && paragraphHasContent_) CloseParagraph();
  out_ += "</body>\n</html>\n";
  output_.Flush();
}

}  // namespace wmhost
