// The HTML tab layout against the text output's --expand-tabs: every piece
// of text must land on the column the text output gives it.
#include "convert/html_tab_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "charset/charset.h"
#include "export/document_flow.h"
#include "tab_layout_cases.h"

namespace wmhost {
namespace {

using testing::LayoutCases;

// Writes a run as its text alone, in UTF-8, with the style as a marker the
// renderer below skips.
void PlainRun(std::string &out, uint32_t style, std::u32string_view text) {
  if (style != 0) out += "<i>";
  for (char32_t c : text) AppendUtf8(out, c);
  if (style != 0) out += "</i>";
}

size_t Columns(const std::string &utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// Renders the layout's markup in a monospace grid, one character a column,
// as a browser does: a box is as wide as its width; a right-aligned box
// puts its text at its end.  A box's closing tab is blank that overflows.
std::string RenderColumns(const std::string &markup) {
  static const std::regex box(
      "<span class=\"wm-tab-box( wm-tab-align)?\" style=\"width:(\\d+)ch\">([^<]*(?:<i>[^<]*</"
      "i>[^<]*)*)</span>");
  const auto text = [](std::string s) {
    for (const char *tag : {"<i>", "</i>"}) {
      for (size_t at; (at = s.find(tag)) != std::string::npos;) s.erase(at, std::strlen(tag));
    }
    return s;
  };
  std::string out;
  auto at = markup.cbegin();
  for (std::smatch m; std::regex_search(at, markup.cend(), m, box); at = m.suffix().first) {
    out += text(m.prefix());
    std::string content = text(m[3]);
    const bool right = m[1].matched;
    if (!right) {
      EXPECT_TRUE(!content.empty() && content.back() == '\t') << "a box before a tab ends in it";
      if (!content.empty()) content.pop_back();
    }
    const size_t width = std::stoul(m[2]);
    EXPECT_LE(Columns(content), width) << "box too narrow: " << m[0];
    const std::string pad(width - std::min(width, Columns(content)), ' ');
    out += right ? pad + content : content + pad;
  }
  return out + text(std::string(at, markup.cend()));
}

TEST(HtmlTabLayout, PiecesOnTheTextOutputsColumns) {
  for (const auto &c : LayoutCases()) {
    SCOPED_TRACE(c.name);
    const std::string markup = testing::LaidOut(c, PlainRun);
    const std::string indent(static_cast<size_t>(c.indentColumns), ' ');
    EXPECT_EQ(indent + RenderColumns(markup), testing::ExpandedText(c)) << markup;
  }
}

TEST(HtmlTabLayout, RunsSplitAtBoxesAndTabsKeptForTheWords) {
  const TabRuler ruler({{6, true, U'.'}});
  TabLayoutLine line;
  line.Text(0, U"ab");
  line.Text(kStyleBold, U"c");
  line.Tab(ruler);
  line.Text(kStyleBold, U"12.");
  line.Text(0, U"5");
  EXPECT_TRUE(line.HasTabs());
  std::vector<std::pair<uint32_t, std::u32string>> runs;
  std::string out;
  line.Write(out, [&runs](std::string &o, uint32_t style, std::u32string_view text) {
    runs.emplace_back(style, text);
    o += "|";
  });
  EXPECT_EQ(
      runs,
      (std::vector<std::pair<uint32_t, std::u32string>>{
          {0, U"ab"}, {kStyleBold, U"c"}, {kStyleBold, U"12"}, {kStyleBold, U"."}, {0, U"5"}}));
  // "abc" then a tab; "12" right-aligned up to column 6, the point on it.
  EXPECT_EQ(out,
            "<span class=\"wm-tab-box\" style=\"width:3ch\">||\t</span>"
            "<span class=\"wm-tab-box wm-tab-align\" style=\"width:3ch\">|</span>||");
}

TEST(HtmlTabLayout, NoTabNoBoxes) {
  TabLayoutLine line(2);
  line.Text(0, U"plain text");
  EXPECT_FALSE(line.HasTabs());
  std::string out;
  line.Write(out, PlainRun);
  EXPECT_EQ(out, "plain text");
}

}  // namespace
}  // namespace wmhost
