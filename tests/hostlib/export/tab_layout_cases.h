// Paragraphs with tabs, shared by the tab layout's unit test and the page
// the browser test renders: each laid out by the HTML tab layout and, for
// the expected columns, by the text output with --expand-tabs.
#ifndef WORDMARC_HOST_TESTS_EXPORT_TAB_LAYOUT_CASES_H
#define WORDMARC_HOST_TESTS_EXPORT_TAB_LAYOUT_CASES_H

#include <string>
#include <vector>

#include "convert/html_tab_layout.h"
#include "wordmarc.h"

namespace wmhost::testing {

// A piece of a paragraph: text (latin1) in a style, or a tab when tab is set.
struct LayoutPiece {
  std::string text;
  uint32_t style = 0;  // kStyleRaised etc.
  bool tab = false;
};

struct LayoutCase {
  const char *name;
  std::vector<TabStopRecord> stops;
  int indentColumns;
  std::vector<LayoutPiece> pieces;
};

// The memo's table and the corners of the tab rule.
const std::vector<LayoutCase> &LayoutCases();

// The line the text output prints for the case, with --expand-tabs.
std::string ExpandedText(const LayoutCase &c);

// The case through the HTML tab layout; writeRun as the page writes runs.
std::string LaidOut(const LayoutCase &c, const TabLayoutLine::RunWriter &writeRun);

}  // namespace wmhost::testing

#endif
