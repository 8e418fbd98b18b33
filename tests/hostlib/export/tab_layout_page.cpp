// Writes an HTML page of the tab layout cases to standard output, styled as
// the program's HTML pages are, each paragraph carrying the line the text
// output prints for it; browser_tab_layout_test.py renders it.
#include <cstdio>
#include <string>

#include "charset/charset.h"
#include "convert/html_sink.h"
#include "export/document_flow.h"
#include "tab_layout_cases.h"

namespace {

void Escape(std::string &out, std::u32string_view text) {
  for (char32_t c : text) {
    switch (c) {
      case U'&': out += "&amp;"; break;
      case U'<': out += "&lt;"; break;
      case U'>': out += "&gt;"; break;
      case U'"': out += "&quot;"; break;
      default: wmhost::AppendUtf8(out, c);
    }
  }
}

void WriteRun(std::string &out, uint32_t style, std::u32string_view text) {
  const char *tag = (style & wmhost::kStyleRaised) != 0 ? "sup" : nullptr;
  if (tag != nullptr) out += std::string("<") + tag + ">";
  Escape(out, text);
  if (tag != nullptr) out += std::string("</") + tag + ">";
}

}  // namespace

int main() {
  std::string page =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>tab layout</title>\n"
      "<style>\n";
  page += wmhost::HtmlStylesheet();
  page += wmhost::TabLayoutStylesheet();
  page += "</style>\n</head>\n<body>\n";
  for (const auto &c : wmhost::testing::LayoutCases()) {
    std::u32string expected;
    for (char ch : wmhost::testing::ExpandedText(c)) {
      expected.push_back(static_cast<unsigned char>(ch));
    }
    page += "<p data-indent=\"" + std::to_string(c.indentColumns) + "\" data-expected=\"";
    Escape(page, expected);
    page += "\"";
    // The indent as the page writes it: points, 20 twips each.
    if (c.indentColumns != 0) {
      page += " style=\"margin-left: " + std::to_string(c.indentColumns * 144 / 20) + "." +
              std::to_string(c.indentColumns * 144 % 20 * 5) + "pt;\"";
    }
    page += ">" + wmhost::testing::LaidOut(c, WriteRun) + "</p>\n";
  }
  page += "</body>\n</html>\n";
  std::fwrite(page.data(), 1, page.size(), stdout);
  return 0;
}
