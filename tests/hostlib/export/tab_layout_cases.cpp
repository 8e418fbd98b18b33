/*
 * Runs one table of tabbed paragraphs through two independent routes, so that their columns can be
 * compared. ExpandedText replays a case as the events a text sink receives and returns the line it
 * prints. LaidOut turns the same stops and pieces into a ruler and an HTML layout line. Both read
 * the bytes as latin1 and set stops and indent before any text.
 */
#include "tab_layout_cases.h"

#include "charset/charset.h"
#include "common/output_buffer.h"
#include "convert/text_sink.h"
#include "export/document_flow.h"

namespace wmhost::testing {
namespace {

LayoutPiece T(std::string text, uint32_t style = 0) { return {std::move(text), style, false}; }
const LayoutPiece kTab{"", 0, true};

// Stop positions are in twips, 144 to a column: column 10 becomes 1440.
TabStopRecord Plain(int column) { return {SO_TAB_PLAIN, 0, ' ', column * 144}; }
TabStopRecord Point(int column) { return {SO_TAB_ALIGNED, '.', ' ', column * 144}; }

}  // namespace

const std::vector<LayoutCase> &LayoutCases() {
  // Built on the first call and kept for the life of the program, so callers may hold on to the
  // reference.
  static const std::vector<LayoutCase> cases = {
      {"memo heading", {Point(40), Point(54)}, 0, {T("Item"), kTab, T("Qty"), kTab, T("Amount")}},
      {"memo row with a raised figure",
       {Point(40), Point(54)},
       0,
       {T("Printer paper, A4, 80 g/m"), T("2", kStyleRaised), kTab, T("40"), kTab, T("186.00")}},
      {"memo row",
       {Point(40), Point(54)},
       0,
       {T("Toner cartridges"), kTab, T("6"), kTab, T("1,134.00")}},
      {"memo total", {Point(40), Point(54)}, 0, {T("Total"), kTab, kTab, T("1,634.85")}},
      {"raised digits before the point",
       {Point(20)},
       0,
       {T("x"), kTab, T("1"), T("23", kStyleRaised), T(".5")}},
      {"plain stops", {Plain(10), Plain(25)}, 0, {T("a"), kTab, T("bb"), kTab, T("ccc")}},
      {"text reaching past the stop",
       {Plain(5), Point(12)},
       0,
       {T("abcdefgh"), kTab, T("1234567890.5"), kTab, T("x")}},
      {"past the last stop: every eighth column",
       {Plain(4)},
       0,
       {T("a"), kTab, T("b"), kTab, T("c"), kTab, T("d")}},
      {"indented", {Plain(6), Point(20)}, 4, {T("in"), kTab, T("x"), kTab, T("3.25")}},
      {"aligned on an unprintable character",
       {{SO_TAB_ALIGNED, 1, ' ', 15 * 144}},
       0,
       {T("a"), kTab, T("right")}},
      {"nothing before the point", {Point(10)}, 0, {kTab, T(".5"), kTab, T("z")}},
      {"unsorted stops", {Plain(30), Plain(10)}, 0, {T("a"), kTab, T("b"), kTab, T("c")}},
  };
  return cases;
}

std::string ExpandedText(const LayoutCase &c) {
  StringOutput out;
  TextSink sink(TextOptions{true, &Charset::Latin1()}, out);
  // The stops must arrive between the begin and end properties, as one set.
  sink.Property(SO_PROPERTY_TAB_SET_BEGIN, 0, 0, 0);
  for (const TabStopRecord &stop : c.stops) sink.TabStop(stop);
  sink.Property(SO_PROPERTY_TAB_SET_END, 0, 0, 0);
  sink.Property(SO_PROPERTY_INDENT, c.indentColumns * kTwipsPerColumn, 0, 0);
  for (const LayoutPiece &piece : c.pieces) {
    if (piece.tab) sink.Special(SO_SPECIAL_TAB);
    for (char ch : piece.text) {
      // Through uint8_t, since where char is signed a latin1 byte such as 0xBC would otherwise
      // arrive as a negative number.
      const int32_t byte = static_cast<uint8_t>(ch);
      sink.Characters(&byte, 1);
    }
  }
  sink.Break(SO_BREAK_PARAGRAPH, 0, SO_BREAK_GO_ON, BreakKind::kParagraph);
  sink.Finish();
  std::string line = out.text;
  // The paragraph break ends the line with a newline, which is no part of the text compared.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

std::string LaidOut(const LayoutCase &c, const TabLayoutLine::RunWriter &writeRun) {
  std::vector<TabColumn> stops;
  for (const TabStopRecord &stop : c.stops) stops.push_back(TabColumnOf(stop, Charset::Latin1()));
  // The ruler takes the stops in the order of the case, which need not be ascending: one case
  // lists column 30 before 10.
  const TabRuler ruler(stops);
  TabLayoutLine line(c.indentColumns);
  for (const LayoutPiece &piece : c.pieces) {
    // The tab goes in before the piece's own text, the same order as in ExpandedText; a bare tab
    // then adds only an empty run.
    if (piece.tab) line.Tab(ruler);
    std::u32string text;
    for (char ch : piece.text) text.push_back(Charset::Latin1().Decode(static_cast<uint8_t>(ch)));
    line.Text(piece.style, text);
  }
  std::string out;
  line.Write(out, writeRun);
  return out;
}

}  // namespace wmhost::testing
