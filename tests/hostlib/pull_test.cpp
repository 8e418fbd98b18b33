// The pull interface: paragraphs pulled one at a time are those of one
// chunk, spell the lines of the text output, carry their runs, indents and
// tab stops; pulled events are the program's trace.
#include <gtest/gtest.h>

#include <sstream>

#include "host_test_support.h"

namespace wmhtest {
namespace {

// Documents whose paragraphs one chunk and a host that stops at every
// break see differently, each named by what it carries across a break.
struct Case {
  const char *name;
  std::string source;
};
// The first two entries are also picked by index in the test of raw stops, so new cases belong
// after them.
const Case kCases[] = {
    {"an indent", "{indent 4}indented\nnot indented\n{indent 2}again\nnot again"},
    {"a region at a paragraph's end", "{region}shaded\nplain\n{region}again{br}after\nplain"},
    {"decimal tabs in a table",
     "{format tabs 10 20; align . .}\nItem{dtab}1.5{dtab}22.25\nNext{dtab}10.5{dtab}3.0\n"
     "Last{dtab}7.75{dtab}100.5\n{tab}x{dtab}1.5"},
    // Here the library does not stop: a chunk start would clear the characters.
    {"alignment characters without a tab table", "{format align . ,}\nx{dtab}1.5\ny{dtab}2,5"},
    {"breaks inside a record", "one{bytes 13}two{bytes 13}{indent 3}three\nfour"},
    {"a page break", "{indent 2}a\n{page}\n{region}b\n{page}\nc"},
    {"an attribute open across paragraphs", "{on}italic\nstill{off} not {flag 0x60 x}y\nz"},
    {"a last paragraph without end", "a\n{nobreak}b"},
};

TEST(Pull, ParagraphsAreThoseOfOneChunk) {
  for (const Case &c : kCases) {
    const Bytes doc = Write(c.source);
    wmh_run_result pulled{};
    const std::vector<PulledParagraph> oneChunk = Paragraphs(doc, WMH_POLICY_ONE_CHUNK);
    EXPECT_EQ(Paragraphs(doc, WMH_POLICY_DEFAULT, &pulled), oneChunk) << c.name;
    // find gives 0 only for a source that begins with this text, which is the one case where no
    // stop is allowed. The table case also sets alignment characters, but begins with its tabs, so
    // it must stop.
    EXPECT_EQ(pulled.stops == 0, c.source.find("{format align") == 0) << c.name;
  }
  const std::vector<PulledParagraph> memo = Paragraphs(Memo(), WMH_POLICY_ONE_CHUNK);
  EXPECT_EQ(Paragraphs(Memo()), memo);
}

TEST(Pull, WithoutTheLibrarysResetsAStoppingHostSeesOtherParagraphs) {
  // What the resets are for: raw stops carry the indent on, and the region
  // is never ended.
  for (int i : {0, 1}) {
    // Entry 0 carries an indent across a break and entry 1 an open region, the two states that raw
    // stops get wrong.
    const Bytes doc = Write(kCases[i].source);
    EXPECT_NE(Paragraphs(doc, WMH_POLICY_STOP_RAW), Paragraphs(doc, WMH_POLICY_ONE_CHUNK))
        << kCases[i].name;
  }
}

TEST(Pull, ParagraphsSpellTheLinesOfTheText) {
  std::vector<Bytes> docs = {Memo()};
  for (const Case &c : kCases) docs.push_back(Write(c.source));
  for (const Bytes &doc : docs) {
    std::string rebuilt;
    for (const PulledParagraph &p : Paragraphs(doc)) {
      // An indent is in twips, 144 to a column, so 288 gives two spaces. A negative one gives
      // none, and an empty paragraph gets no spaces at all, as the text output leaves such a line
      // bare.
      if (!p.text.empty()) rebuilt += std::string(std::max(p.indent / 144, 0), ' ') + p.text;
      // A page break stands in the text as a form feed on the line it ends.
      rebuilt += p.pageBreak ? "\f\n" : "\n";
    }
    EXPECT_EQ(rebuilt, Convert(doc, WMH_FORMAT_TEXT));
  }
}

TEST(Pull, AParagraphCarriesTheDocumentsMargins) {
  const struct {
    const char *source;
    int32_t left, right;
  } cases[] = {
      // Columns of the column list count from 1: (column - 1) x 144.
      {"{format margins 11 51}\nx\ny", 1440, 7200},
      // No column list: the module's own, a line of 64 columns.
      {"{format tabs 10}\nx", 0, 9216},
      // A right margin left of the left one is no line: the default.
      {"{format margins 30 20}\nx", 0, 9216},
  };
  for (const auto &c : cases) {
    for (const PulledParagraph &p : Paragraphs(Write(c.source))) {
      // For 11 and 51 that is 10 x 144 = 1440 and 50 x 144 = 7200; the default right margin is 64
      // x 144 = 9216. Each paragraph is checked, so the margins must also hold after the first
      // one.
      EXPECT_EQ(p.leftMargin, c.left) << c.source;
      EXPECT_EQ(p.rightMargin, c.right) << c.source;
    }
  }
}

TEST(Pull, AParagraphCarriesItsRunsIndentSpacingTabStopsAndEnd) {
  // Gives four paragraphs: one of mixed styles, one with aligned tabs, the page break, and a last
  // one without an end of its own.
  const Bytes doc = Write(
      "{format tabs 10 20; align . ,; halflines 3}\n{indent 2}a{on}b{off}c{sup 2}{region}d\n"
      "x{dtab}1.5{dtab}2,5\n{page}\n{nobreak}end");
  const std::vector<PulledParagraph> p = Paragraphs(doc);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].text, "abc2d");
  // Two columns of 144 twips; the spacing below is three half lines of 120.
  EXPECT_EQ(p[0].indent, 288);
  EXPECT_EQ(p[0].spacing, 360);
  const std::vector<std::pair<std::string, uint32_t>> runs = {
      {"a", 0},
      {"b", WMH_STYLE_ATTRIBUTE(SO_ATTRIBUTE_ITALIC)},
      {"c", 0},
      {"2", WMH_STYLE_ATTRIBUTE(SO_ATTRIBUTE_RAISED)},
      {"d", WMH_STYLE_REGION}};
  // Must stop the test on a mismatch, as the loop indexes both lists by the same i.
  ASSERT_EQ(p[0].runs.size(), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    // Cutting the text by offset and length checks both against the characters they should cover.
    EXPECT_EQ(p[0].text.substr(p[0].runs[i].offset, p[0].runs[i].length), runs[i].first);
    EXPECT_EQ(p[0].runs[i].style, runs[i].second) << i;
  }
  EXPECT_EQ(p[0].end, WMH_BREAK_PARAGRAPH);
  ASSERT_EQ(p[1].tabStops.size(), 2u);
  // Tab columns are multiplied as they stand, without the 1 that is taken off margin columns.
  EXPECT_EQ(p[1].tabStops[0].position, 10 * 144);
  EXPECT_EQ(p[1].tabStops[0].kind, SO_TAB_ALIGNED);
  EXPECT_EQ(p[1].tabStops[0].align_char, static_cast<uint32_t>('.'));
  EXPECT_EQ(p[1].tabStops[1].align_char, static_cast<uint32_t>(','));
  // An aligned tab is a plain tab character in the text; its alignment is told only by the tab
  // stops.
  EXPECT_EQ(p[1].text, "x\t1.5\t2,5");
  EXPECT_TRUE(p[2].pageBreak);
  // The page break line counts as a paragraph, and its end says page where an ordinary line says
  // paragraph.
  EXPECT_EQ(p[2].end, WMH_BREAK_PAGE);
  EXPECT_EQ(p[3].text, "end");
  EXPECT_EQ(p[3].end, WMH_BREAK_END_OF_DOCUMENT);
}

// Pulls events until the reader answers something other than WMH_OK, which must be the end and not
// an error, and joins their printed forms into one trace. The caller's policy decides where the
// module stops, and so which events appear.
std::string PulledEvents(const Bytes &doc, int policy) {
  wmh_file *file = MemoryFile(doc);
  wmh_reader_options options{};
  options.policy = policy;
  wmh_reader *reader = nullptr;
  wmh_error error{};
  EXPECT_EQ(wmh_reader_open(Module(), file, &options, &reader, &error), WMH_OK) << error.message;
  std::string trace;
  wmh_event e{};
  int status;
  char line[1 << 16];
  while ((status = wmh_reader_next_event(reader, &e, &error)) == WMH_OK) {
    const size_t n = wmh_event_format(&e, line, sizeof line);
    // The text must have fitted the buffer, as the next step takes n characters from it.
    EXPECT_LT(n, sizeof line);
    trace.append(line, n);
  }
  EXPECT_EQ(status, WMH_END) << error.message;
  wmh_paragraph p{};
  // A reader that has given events refuses paragraphs even after its end, and says so with a state
  // error rather than WMH_END.
  EXPECT_EQ(wmh_reader_next_paragraph(reader, &p, &error), WMH_ERR_STATE);
  // The reader was opened on the file, so it goes first.
  wmh_reader_free(reader);
  wmh_file_free(file);
  return trace;
}

TEST(Pull, PulledEventsAreTheProgramsTrace) {
  TempDir dir;
  std::vector<Bytes> docs = {Memo()};
  for (const Case &c : kCases) docs.push_back(Write(c.source));
  for (size_t i = 0; i < docs.size(); ++i) {
    // The index in the name keeps the documents apart in the one directory.
    const std::string path = dir.Put("d" + std::to_string(i) + ".wm", docs[i]);
    EXPECT_EQ(PulledEvents(docs[i], WMH_POLICY_DEFAULT), Program("events " + path)) << i;
    // Raw stops must match the program's chunked trace, as the default policy matches its plain
    // one.
    EXPECT_EQ(PulledEvents(docs[i], WMH_POLICY_STOP_RAW), Program("events --chunked " + path)) << i;
  }
}

TEST(Pull, ALongDocumentIsReadAParagraphAtATime) {
  std::string source = "{format tabs 8 16}\n";
  // Each paragraph has over 200 characters, so the whole comes to more than 600,000, and its
  // number tells it from the others.
  for (int i = 0; i < 3000; ++i)
    source += "paragraph " + std::to_string(i) + std::string(200, 'x') + "\n";
  const Bytes doc = Write(source);
  wmh_run_result result{};
  const std::vector<PulledParagraph> paragraphs = Paragraphs(doc, WMH_POLICY_DEFAULT, &result);
  ASSERT_EQ(paragraphs.size(), 3000u);
  // The module returned at every paragraph: the reader never held two.
  EXPECT_EQ(result.stops, 3000);
  // One from the middle shows that none was lost, doubled or moved before it.
  EXPECT_EQ(paragraphs[1234].text, "paragraph 1234" + std::string(200, 'x'));
}

TEST(Pull, ARefusedFileAndMixedPullsAreErrors) {
  wmh_file *file = MemoryFile({'p', 'l', 'a', 'i', 'n'});
  // Not null at first, so the check below proves that a refused open clears it.
  wmh_reader *reader = reinterpret_cast<wmh_reader *>(1);
  wmh_error error{};
  EXPECT_EQ(wmh_reader_open(Module(), file, nullptr, &reader, &error), WMH_ERR_NOT_A_DOCUMENT);
  EXPECT_EQ(reader, nullptr);
  EXPECT_STREQ(error.message, "memory: not a WordMARC document: no format record found");
  wmh_file_free(file);

  file = MemoryFile(Memo());
  ASSERT_EQ(wmh_reader_open(Module(), file, nullptr, &reader, &error), WMH_OK);
  wmh_paragraph p{};
  // The first pull settles the kind: after a paragraph, an event is refused with a state error.
  ASSERT_EQ(wmh_reader_next_paragraph(reader, &p, &error), WMH_OK);
  wmh_event e{};
  EXPECT_EQ(wmh_reader_next_event(reader, &e, &error), WMH_ERR_STATE);
  wmh_reader_free(reader);
  wmh_reader_options scripted{};
  scripted.policy = WMH_POLICY_SCRIPTED;
  // The scripted policy is refused at the open, although the same file opened above. No reader
  // comes of it, so only the file is freed.
  EXPECT_EQ(wmh_reader_open(Module(), file, &scripted, &reader, &error), WMH_ERR_ARGUMENT);
  wmh_file_free(file);
}

}  // namespace
}  // namespace wmhtest
