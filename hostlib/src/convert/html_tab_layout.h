// A paragraph of the HTML page laid out on the document's tab stops, the
// way the text output lines it up with --expand-tabs (tab_ruler.h).
//
// The page's body is a 12-point monospace face, in which a column of 144
// twips is one character, 1ch.  Each piece of text between tabs goes in an
// inline block that starts on the column the text output gives it and is as
// wide as the distance to the next piece; behind a tab to a stop aligned on
// a character, the text before that character goes in a right-aligned
// block that ends on the stop, so the character itself stands on the stop
// even when the text before it holds smaller raised or lowered characters.
// The tab character stays in the page, at the end of the block before it,
// so the page's words are the text output's words.
#ifndef WORDMARC_HOST_HTML_TAB_LAYOUT_H
#define WORDMARC_HOST_HTML_TAB_LAYOUT_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/paragraph.h"
#include "common/tab_ruler.h"

namespace wmhost {

class TabLayoutLine {
 public:
  // Writes text in one style as the page writes a run (escaped, in its
  // elements); text holds no tab.
  using RunWriter =
      std::function<void(std::string &out, TextStyle style, std::u32string_view text)>;

  // startColumn: the paragraph's indent in columns, where its text begins.
  explicit TabLayoutLine(int startColumn = 0);
  // As a new line, keeping the storage for the next paragraph.
  void Clear(int startColumn = 0);

  void Text(TextStyle style, std::u32string_view text);
  // A tab in style, going where ruler sends a tab from the current column.
  void Tab(const TabRuler &ruler, TextStyle style = 0);
  bool HasTabs() const { return used_ > 1; }
  // The characters held, a tab counting as one.
  size_t size() const { return size_; }

  // Appends the paragraph's content (not the <p> around it) to out.
  void Write(std::string &out, const RunWriter &writeRun) const;
  // Appends the content as it stands without the layout: each tab a tab
  // character in its style, each stretch of one style in one run.
  void WritePlain(std::string &out, const RunWriter &writeRun) const;

 private:
  struct Segment {
    StyledText<char32_t> text;
    int tabColumn = 0;     // where the tab before it stood
    int stopColumn = 0;    // where that tab went
    bool aligned = false;  // to a stop aligned on alignChar
    char32_t alignChar = 0;
    TextStyle tabStyle = 0;  // the style the tab before it was in
  };

  // A segment after the used ones, made empty and counted.
  Segment &NextSegment();
  // The column the segment's text starts on.
  static int StartColumn(const Segment &segment);
  static size_t AnchorOffset(const Segment &segment);
  static void WriteText(std::string &out, const Segment &segment, size_t from, size_t to,
                        const RunWriter &writeRun);

  // The segments of the line are the first used_; the others keep their
  // storage for the lines to come.
  std::vector<Segment> segments_;
  size_t used_ = 0;
  size_t size_ = 0;
};

// The rules the laid-out paragraphs need, for the page's stylesheet.
const char *TabLayoutStylesheet();

}  // namespace wmhost

#endif
