// The paragraph model the outputs share: styled text, the format calls
// followed, and the markup escapes.
#include "common/paragraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/markup_escape.h"

namespace wmhost {
namespace {

// Checks the pieces the output formats build on: StyledText, which keeps text together with runs
// of equal style, FormatTrackingSink, which follows the module's format calls, and the escape and
// unit helpers. Runs are copied into a struct with an equality operator, so that a whole list can
// be compared at once. The sink is driven by hand, one call at a time, through a subclass that
// records the tab sets and indents it is told of.
struct ExpectedRun {
  uint32_t offset, length;
  TextStyle style;
  bool operator==(const ExpectedRun &) const = default;
};

// Offsets and lengths count units of Char: whole characters for char32_t, bytes for char.
template <typename Char>
std::vector<ExpectedRun> RunsOf(const StyledText<Char> &text) {
  std::vector<ExpectedRun> runs;
  for (const wmh_text_run &r : text.runs()) runs.push_back({r.offset, r.length, r.style});
  return runs;
}

TEST(StyledText, ARunContinuesUntilTheStyleChangesAndEmptyTextOpensNone) {
  StyledText<char32_t> text;
  text.Append(0, U"ab");
  // Had this opened a run, the "c" after it would start a new one. As it does not, "ab" and "c"
  // form one run of length 3.
  text.Append(kStyleBold, U"");
  text.Append(0, U'c');
  text.Append(kStyleBold, U"de");
  // Bold goes on, but the added region makes the style a different value, so a new run starts at
  // offset 5.
  text.Append(kStyleBold | kStyleRegion, U"f");
  text.Append(0, U"g");
  EXPECT_EQ(text.text(), U"abcdefg");
  EXPECT_EQ(RunsOf(text),
            (std::vector<ExpectedRun>{
                {0, 3, 0}, {3, 2, kStyleBold}, {5, 1, kStyleBold | kStyleRegion}, {6, 1, 0}}));
  EXPECT_EQ(text.RunText(text.runs()[1]), U"de");
  text.Clear();
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(text.runs().empty());
}

TEST(StyledText, Utf8RunsCountBytes) {
  StyledText<char> text;
  text.Append(0, "x");
  // Two bytes and three make a run of length 5, so the tab after it lies at offset 6.
  text.AppendWith(kStyleItalic, [](std::string &to) { to += "\xC3\xA9\xE2\x82\xAC"; });  // é€
  text.AppendWith(kStyleItalic, [](std::string &) {});
  text.Append(0, '\t');
  EXPECT_EQ(RunsOf(text), (std::vector<ExpectedRun>{{0, 1, 0}, {1, 5, kStyleItalic}, {6, 1, 0}}));
}

// The using declarations make the base's accessors callable from the test. The overrides can stay
// private, since the base reaches them by virtual call.
class Tracker : public FormatTrackingSink {
 public:
  using FormatTrackingSink::indentTwips;
  using FormatTrackingSink::spacingTwips;
  using FormatTrackingSink::style;
  std::vector<std::vector<int32_t>> sets;  // positions of each set ended
  std::vector<int32_t> indents;

 private:
  // Keeps the stops in order of arrival, unsorted, which is why a set of 2880 and then 1440 is
  // expected in that order.
  void TabSetEnded(const std::vector<TabStopRecord> &stops) override {
    std::vector<int32_t> positions;
    for (const TabStopRecord &s : stops) positions.push_back(s.tabPosition);
    sets.push_back(positions);
  }
  void IndentSet(int32_t twips) override { indents.push_back(twips); }
};

TEST(FormatTrackingSink, FollowsStyleIndentSpacingAndTabSets) {
  Tracker t;
  EXPECT_EQ(t.spacingTwips(), kSingleSpacingTwips);
  t.Property(SO_PROPERTY_ATTRIBUTE, SO_ATTRIBUTE_BOLD, SO_ATTRIBUTE_OPEN, 0);
  t.Property(SO_PROPERTY_ATTRIBUTE, SO_ATTRIBUTE_BOLD, SO_ATTRIBUTE_OPEN, 0);  // a chunk start
  t.Property(SO_PROPERTY_REGION, SO_REGION_BEGIN, 0, 0);
  EXPECT_EQ(t.style(), kStyleBold | kStyleRegion);
  t.Property(SO_PROPERTY_REGION, 2, 0, 0);  // neither a begin nor an end
  EXPECT_EQ(t.style(), kStyleBold | kStyleRegion);
  // One close undoes both opens above: the style is a set of flags, not a count of opens.
  t.Property(SO_PROPERTY_ATTRIBUTE, SO_ATTRIBUTE_BOLD, SO_ATTRIBUTE_CLOSE, 0);
  t.Property(SO_PROPERTY_REGION, SO_REGION_END, 0, 0);
  EXPECT_EQ(t.style(), 0u);

  t.Spacing(SO_SPACING_TWIPS, 360, 0, 0);
  t.Property(SO_PROPERTY_INDENT, 288, 0, 0);
  EXPECT_EQ(t.spacingTwips(), 360);
  EXPECT_EQ(t.indentTwips(), 288);
  EXPECT_EQ(t.indents, (std::vector<int32_t>{288}));

  // A stop outside a set joins the next set's end; a begin drops what came before.
  t.TabStop({SO_TAB_PLAIN, 0, 32, 720});
  t.Property(SO_PROPERTY_TAB_SET_END, 0, 0, 0);
  t.TabStop({SO_TAB_PLAIN, 0, 32, 1440});
  t.Property(SO_PROPERTY_TAB_SET_BEGIN, 0, 0, 0);
  t.TabStop({SO_TAB_PLAIN, 0, 32, 2880});
  t.TabStop({SO_TAB_PLAIN, 0, 32, 1440});
  t.Property(SO_PROPERTY_TAB_SET_END, 0, 0, 0);
  EXPECT_EQ(t.sets, (std::vector<std::vector<int32_t>>{{720}, {2880, 1440}}));
}

TEST(MarkupEscape, XmlDropsWhatItForbidsAndHtmlKeepsEveryCharacter) {
  struct Case {
    std::u32string text;
    std::string xml, html;
  };
  // Both forms escape the double quote but leave the apostrophe. The XML form drops the tab, 0x01,
  // U+FFFE and U+FFFF, while the HTML form passes them through.
  const Case cases[] = {
      {U"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c'", "a&lt;b&gt;&amp;&quot;c'"},
      {U"\t\x01x", "x", "\t\x01x"},
      {U"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
      {U"\uFFFEy\uFFFF", "y", "\xEF\xBF\xBEy\xEF\xBF\xBF"},
  };
  for (const Case &c : cases) {
    std::string xml, html;
    for (char32_t ch : c.text) AppendXmlEscaped(xml, ch);
    AppendHtmlEscaped(html, c.text);
    EXPECT_EQ(xml, c.xml);
    EXPECT_EQ(html, c.html);
  }
  std::string title;
  AppendXmlEscapedUtf8(title, "T <\xC3\xA9>\xFF!");  // a malformed byte is dropped
  EXPECT_EQ(title, "T &lt;\xC3\xA9&gt;!");
}

TEST(Units, PointsAreExactAndSpacingIsAShareOfSingle) {
  // A twip is a twentieth of a point: 7776 / 20 = 388.8. Trailing zeros are not printed.
  EXPECT_EQ(TwipsAsPoints(7776), "388.8pt");
  EXPECT_EQ(TwipsAsPoints(-1), "-0.05pt");
  EXPECT_EQ(TwipsAsPoints(0), "0pt");
  EXPECT_EQ(SpacingAsPercent(kSingleSpacingTwips * 2), "200%");
  // Single spacing is 240 twips: 250 / 240 = 1.04167, rounded to two decimals of a percent.
  EXPECT_EQ(SpacingAsPercent(250), "104.17%");
}

}  // namespace
}  // namespace wmhost
