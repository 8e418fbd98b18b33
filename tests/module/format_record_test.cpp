// The format escape (code 2): its sub-records, the tab table and the tab
// sets it issues, the re-issue of the tab stops at every chunk start, and
// the decimal-tab look-ahead at the first byte 8 of a paragraph.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "decode_helpers.h"
#include "wordmarc_format.h"

using namespace wmtest;
using wmformat::kTwipsPerColumn;

namespace {

static_assert(sizeof(TabStopRecord) == 16);
static_assert(offsetof(TabStopRecord, kind) == 0 && offsetof(TabStopRecord, alignChar) == 4 &&
              offsetof(TabStopRecord, leaderChar) == 8 &&
              offsetof(TabStopRecord, tabPosition) == 12);

const Bytes kCr{wmformat::kParagraphByte};

// Spacing of 5 half-lines: "spacing 3 600 0 0". Placed after another
// sub-record it shows that one took exactly its own bytes: one byte too
// many or too few and the probe is misread.
const Bytes kProbe{wmformat::kSubSpacingHalfLines, 0, 0, 5};
const std::string kProbeEvent = "spacing 3 600 0 0";

// The alignment characters: one entry per character, an unused byte (8, so
// that a misread shows up) followed by the character.
Bytes AlignChars(const Bytes &chars) {
  Bytes b{wmformat::kSubAlignChars, static_cast<uint8_t>(chars.size())};
  for (uint8_t c : chars) b = b + Bytes{8, c};
  return b;
}

std::vector<int> Columns(int from, int count) {
  std::vector<int> columns;
  for (int i = 0; i < count; ++i) columns.push_back(from + i);
  return columns;
}

Bytes Repeat(uint8_t byte, size_t count) { return Bytes(count, byte); }

struct Case {
  const char *name;
  Doc doc;
  std::string events;
};

void RunCases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(c.doc), c.events);
  }
}

}  // namespace

// ---- sub-records ------------------------------------------------------------

TEST(FormatRecord, EverySubRecordTakesExactlyItsBytes) {
  std::vector<Case> cases{
      {"5 drops three", Doc().FormatRecord(Bytes{5, 8, 8, 8} + kProbe), kProbeEvent},
      {"9 drops five", Doc().FormatRecord(Bytes{9} + Repeat(8, 5) + kProbe), kProbeEvent},
      {"10 drops four, a count, then count bytes",
       Doc().FormatRecord(Bytes{10, 8, 8, 8, 8, 0, 3, 8, 8, 8} + kProbe), kProbeEvent},
      {"10 with count 0x8000 drops nothing after it",
       Doc().FormatRecord(Bytes{10, 8, 8, 8, 8, 0x80, 0x00} + kProbe), kProbeEvent},
      {"10 with count 0xFFFF drops nothing after it",
       Doc().FormatRecord(Bytes{10, 8, 8, 8, 8, 0xFF, 0xFF} + kProbe), kProbeEvent},
      {"2 reads every pair", Doc().FormatRecord(Bytes{2, 3, 0, 1, 0, 65, 0, 80} + kProbe),
       kProbeEvent},
      {"2 with count 0", Doc().FormatRecord(Bytes{2, 0} + kProbe), kProbeEvent},
      {"7 reads two bytes per entry", Doc().FormatRecord(AlignChars({'.', ','}) + kProbe),
       kProbeEvent},
      {"7 with count 0", Doc().FormatRecord(Bytes{7, 0} + kProbe), kProbeEvent},
      {"3 in lines", Doc().FormatRecord(Bytes{3, 8, 8, 1} + kProbe),
       "spacing 3 240 0 0, " + kProbeEvent},
      {"8 in half-lines", Doc().FormatRecord(Bytes{8, 8, 8, 3} + kProbe),
       "spacing 3 360 0 0, " + kProbeEvent},
      {"1 tab table", Doc().FormatRecord(TabTable({1, 2, 3}) + kProbe),
       PlainTabSet({1, 2, 3}) + ", " + kProbeEvent},
      {"sub-records run to the end of the record, whatever L says",
       Doc().Record(FormatEscape(kProbe + Bytes{8, 0, 0, 1}, 3)),
       kProbeEvent + ", spacing 3 120 0 0"},
  };
  for (int code : {0, 4, 6, 11, 12, 100, 200, 255}) {
    cases.push_back(
        {"count c, then 2c bytes",
         Doc().FormatRecord(Bytes{static_cast<uint8_t>(code), 2} + Repeat(8, 4) + kProbe),
         kProbeEvent});
    cases.push_back({"count 0 drops nothing",
                     Doc().FormatRecord(Bytes{static_cast<uint8_t>(code), 0} + kProbe),
                     kProbeEvent});
  }
  RunCases(cases);
}

TEST(FormatRecord, LengthByteDecidesWhetherTheSubRecordsAreRead) {
  const Bytes subRecords = kProbe;
  RunCases({
      {"L 1 discards the rest of the record",
       Doc()
           .FormatRecord()
           .Record(Text("A") + FormatEscape(subRecords, 1) + Text("B"))
           .Record(Text("C")),
       "char 65, char 67"},
      {"L 2 discards the rest of the record",
       Doc().FormatRecord().Record(FormatEscape(subRecords, 2)).Record(Text("C")), "char 67"},
      {"L 3 reads them", Doc().FormatRecord().Record(FormatEscape(subRecords, 3)).Record(Text("C")),
       kProbeEvent + ", char 67"},
      {"L 255 reads them",
       Doc().FormatRecord().Record(FormatEscape(subRecords, 255)).Record(Text("C")),
       kProbeEvent + ", char 67"},
  });
}

TEST(FormatRecord, LengthZeroRecordsWhereTheEscapeLies) {
  // Second record at offset 9: header, "AB", then 27 0 2 with the code byte
  // at offset 15; the position after it, less 5, is 11.
  for (int length : {0, 3}) {
    SCOPED_TRACE(length);
    Session s(Doc().FormatRecord().Record(Text("AB") + FormatEscape({}, length)));
    ASSERT_EQ(s.Open(), WM_OK);
    s.Read();
    EXPECT_EQ(s.State().saved.formatPos, length == 0 ? 11 : 0);
  }
}

TEST(FormatRecord, TabTablePositionIsThatOfTheCountByte) {
  struct Position {
    const char *name;
    Doc doc;
    int32_t tabTablePos;
  } positions[] = {
      {"first sub-record", Doc().FormatRecord(TabTable({1})), 8},
      {"after sub-record 5", Doc().FormatRecord(Bytes{5, 0, 0, 0} + TabTable({1})), 12},
      {"the last table met counts",
       Doc().FormatRecord(TabTable({1})).Record(Text("AB") + FormatEscape(TabTable({2}))), 23},
      {"no table", Doc().FormatRecord(kProbe), 0},
  };
  for (const Position &p : positions) {
    SCOPED_TRACE(p.name);
    Session s(p.doc);
    ASSERT_EQ(s.Open(), WM_OK);
    s.Read();
    EXPECT_EQ(s.State().saved.tabTablePos, p.tabTablePos);
  }
}

TEST(FormatRecord, ColumnListSetsTheMarginsOnly) {
  struct Margins {
    Bytes subRecord;
    int32_t left, right;
  } margins[] = {
      {{2, 3, 0, 1, 0, 65, 0, 80}, 0, 9216},  // the third pair is dropped
      {{2, 2, 0, 3, 0x01, 0x00}, 288, 36720},
      {{2, 1, 0, 0}, -144, 9216},  // one column: the right margin keeps its default
      {{2, 0}, 0, 9216},
  };
  for (const Margins &m : margins) {
    Session s(Doc().FormatRecord(m.subRecord));
    ASSERT_EQ(s.Open(), WM_OK);
    s.Read();
    EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", break 2 0");  // nothing reported
    EXPECT_EQ(s.State().saved.leftMargin, m.left);
    EXPECT_EQ(s.State().saved.rightMargin, m.right);
  }
}

TEST(FormatRecord, SpacingIsKeptAndReportedAgainAtTheNextChunk) {
  Session s(Doc().FormatRecord(Bytes{8, 0, 0, 3}).Record(Text("A") + kCr).Record(Text("B")));
  ASSERT_EQ(s.Open(), WM_OK);
  const std::vector<std::string> chunks = s.Chunks();
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0], kPlainStart + ", spacing 3 360 0 0, char 65, break 1 0");
  EXPECT_EQ(chunks[1], "spacing 3 360 0 0, property 13 0 0 0, char 66, break 2 0");
  EXPECT_EQ(s.State().saved.spacingHalfLines, 3);
}

TEST(FormatRecord, AlignmentCharactersGoToTheFirstHundredStops) {
  Bytes chars;
  for (int i = 0; i < 100; ++i) chars.push_back(static_cast<uint8_t>(i + 1));
  Session s(Doc().FormatRecord(AlignChars(chars) + kProbe));
  ASSERT_EQ(s.Open(), WM_OK);
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", " + kProbeEvent + ", break 2 0");
  for (int i = 0; i < 100; ++i) EXPECT_EQ(s.State().saved.alignChars[i], i + 1) << i;
}

TEST(FormatRecord, AlignmentEntriesAfterTheHundredthAreReadAndDropped) {
  // The entries beyond the hundredth are two bytes each; reading them through
  // the record reader keeps the record's end where it is, so the probe after
  // them and the next record are decoded as they stand.
  for (int entries : {101, 102, 150, 255}) {
    SCOPED_TRACE(entries);
    Bytes chars;
    for (int i = 0; i < entries; ++i) chars.push_back(static_cast<uint8_t>(i < 100 ? 'a' : '#'));
    Session s(Doc().FormatRecord(AlignChars(chars) + kProbe).Record(Text("Z")));
    ASSERT_EQ(s.Open(), WM_OK);
    s.Read();
    EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", " + kProbeEvent + ", char 90, break 2 0");
    for (int i = 0; i < 100; ++i) ASSERT_EQ(s.State().saved.alignChars[i], 'a') << i;
    // Nothing is written past the hundred entries.
    for (uint8_t bits : s.State().saved.decimalTabBits) EXPECT_EQ(bits, 0);
  }
}

TEST(FormatRecord, EndOfInputInsideTheFormatRecord) {
  // The first record claims 64 bytes; the input ends after what is given.
  auto cut = [](const Bytes &subRecords) {
    return Doc().Raw(Bytes{0x00, 0x40} + FormatEscape(subRecords));
  };
  RunCases({
      {"spacing in lines", cut({3, 0, 0}), "failure 1, spacing 3 61200 0 0"},
      {"spacing in half-lines", cut({8, 0, 0}), "failure 1, spacing 3 30600 0 0"},
      {"tab table count", cut({1}), "property 21 0 0 0, property 23 0 0 0"},
      {"tab table column", cut({1, 2, 0, 1}),
       TabSet({Stop(SO_TAB_PLAIN, 0, 144), Stop(SO_TAB_PLAIN, 0, -257 * kTwipsPerColumn)})},
      {"no sub-record at all", cut({}), ""},
      {"inside a skipped sub-record", cut({200, 9, 0}), ""},
  });
}

// ---- tab table --------------------------------------------------------------

TEST(TabTable, IssuesPlainStopsInTableOrder) {
  RunCases({
      {"three columns", Doc().FormatRecord(TabTable({1, 2, 3})),
       "property 21 0 0 0, tabstop 1 0 32 144, tabstop 1 0 32 288, tabstop 1 0 32 432, "
       "property 23 0 0 0"},
      {"column 0 and large columns", Doc().FormatRecord(TabTable({0, 1000, 0xFFFF})),
       PlainTabSet({0, 1000, 0xFFFF})},
      {"order kept as given", Doc().FormatRecord(TabTable({9, 3})), PlainTabSet({9, 3})},
      {"120 columns: 100 stops, every column byte consumed",
       Doc().FormatRecord(TabTable(Columns(1, 120)) + kProbe).Record(Text("Z")),
       PlainTabSet(Columns(1, 100)) + ", " + kProbeEvent + ", char 90"},
      {"count 0 issues the columns held from before",
       Doc().FormatRecord(TabTable({4, 5}) + TabTable({})),
       PlainTabSet({4, 5}) + ", " + PlainTabSet({4, 5})},
      // The count byte lies four bytes before its record's end, so the
      // count decides where the table ends here too: the trailer and the
      // next record's header are read as columns 0xEEEE and 5.
      {"count byte four bytes before the record's end",
       Doc().FormatRecord(Bytes{1, 3, 0, 1}).Record(Text("A")), PlainTabSet({1, 0xEEEE, 5})},
      {"a new table replaces every column", Doc().FormatRecord(TabTable({4, 5, 6}) + TabTable({7})),
       PlainTabSet({4, 5, 6}) + ", " + PlainTabSet({7})},
  });
}

TEST(TabTable, StopsAreAlwaysPlainWhateverBitsAreSet) {
  // The look-ahead marks stops 0 and 2; a later table is issued plain all the same.
  const Bytes table = TabTable({1, 2, 3});
  EXPECT_EQ(Body(Doc()
                     .FormatRecord(table + AlignChars({'.', ',', ';'}))
                     .Record(Bytes{8, 9, 8, 13})
                     .Record(FormatEscape(table))),
            PlainTabSet({1, 2, 3}) + ", " +
                TabSet({Stop(SO_TAB_ALIGNED, '.', 144), Stop(SO_TAB_PLAIN, 0, 288),
                        Stop(SO_TAB_ALIGNED, ';', 432)}) +
                ", special 1, special 1, special 1, break 1 0, " + PlainTabSet({1, 2, 3}));
}

// ---- chunk start ------------------------------------------------------------

TEST(ChunkStartTabs, EveryChunkReissuesTheTableBeforeItsContent) {
  const Doc doc = Doc()
                      .FormatRecord(TabTable({1, 2, 3}) + kProbe)
                      .Record(Text("A") + kCr)
                      .Record(Text("B") + kCr);
  Session s(doc);
  ASSERT_EQ(s.Open(), WM_OK);
  s.recorder.StopAtEveryBreak();
  const std::string tabs = PlainTabSet({1, 2, 3});
  s.Read();
  EXPECT_EQ(s.recorder.Joined(),
            kPlainStart + ", " + tabs + ", " + kProbeEvent + ", char 65, break 1 0");
  EXPECT_EQ(s.Tell(), 21 + 6);
  s.recorder.Take();
  // The tab set comes after the attributes, spacing and indent, and the
  // chunk goes on where it began.
  s.State().saved.attr4Open = 1;
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), "property 8 4 1 0, spacing 3 600 0 0, property 13 0 0 0, " + tabs +
                                     ", char 66, break 1 0");
  s.recorder.Take();
  s.Read();
  EXPECT_EQ(s.recorder.Joined(),
            "property 8 4 1 0, spacing 3 600 0 0, property 13 0 0 0, " + tabs + ", break 2 0");
}

TEST(ChunkStartTabs, TheTablesOwnCountDecidesWhereItEnds) {
  // At the chunk start the record layer takes the trailer right after the
  // table's last column byte, whatever the format record holds behind it.
  struct TableCase {
    const char *name;
    Bytes formatSubRecords;
    std::vector<int> stops;
  } tables[] = {
      {"table then more sub-records",
       TabTable({1, 2, 3, 4}) + kProbe + Bytes{200, 3, 1, 1, 1, 1, 1, 1},
       {1, 2, 3, 4}},
      {"table last in its record", Bytes{5, 0, 0, 0} + TabTable({7, 8}), {7, 8}},
      {"one column", TabTable({3}) + kProbe, {3}},
      {"120 columns", TabTable(Columns(2, 120)), Columns(2, 100)},
  };
  for (const TableCase &t : tables) {
    SCOPED_TRACE(t.name);
    Session s(Doc().FormatRecord(t.formatSubRecords).Record(kCr).Record(Text("Z")));
    ASSERT_EQ(s.Open(), WM_OK);
    const std::vector<std::string> chunks = s.Chunks();
    ASSERT_EQ(chunks.size(), 2u);
    const std::string start = chunks[1].substr(0, chunks[1].find(", char 90"));
    EXPECT_EQ(chunks[1], start + ", char 90, break 2 0");
    EXPECT_TRUE(start.ends_with(PlainTabSet(t.stops))) << start;
  }
}

TEST(ChunkStartTabs, CountZeroReissuesTheColumnsTheLastChunkHeld) {
  Session s(Doc()
                .FormatRecord(TabTable({4, 5}))
                .Record(FormatEscape(TabTable({})))
                .Record(kCr)
                .Record(kCr)
                .Record(Text("Z")));
  ASSERT_EQ(s.Open(), WM_OK);
  const std::vector<std::string> chunks = s.Chunks();
  ASSERT_EQ(chunks.size(), 3u);
  const std::string tabs = PlainTabSet({4, 5});
  EXPECT_EQ(chunks[0], kPlainStart + ", " + tabs + ", " + tabs + ", break 1 0");
  EXPECT_EQ(chunks[1], kPlainStart + ", " + tabs + ", break 1 0");
  EXPECT_EQ(chunks[2], kPlainStart + ", " + tabs + ", char 90, break 2 0");
}

TEST(ChunkStartTabs, TableBeyondTheEndOfTheInputGivesAnEmptySet) {
  Session s(Doc().FormatRecord().Record(Text("A")));
  ASSERT_EQ(s.Open(), WM_OK);
  s.State().saved.tabTablePos = 5000;
  s.Read();
  EXPECT_EQ(s.recorder.Joined(),
            kPlainStart + ", property 21 0 0 0, property 23 0 0 0, char 65, break 2 0");
  for (int32_t column : s.State().tabColumns) EXPECT_EQ(column, -1);
}

TEST(ChunkStartTabs, PerParagraphChunksDoNotGoBackToTheFormatRecord) {
  // 400 paragraphs behind a format record: most chunks start far outside
  // the buffer that holds the table. The tab set is the same at every
  // chunk, and the file is read front to back without a single seek.
  Doc doc = Doc().FormatRecord(TabTable({1, 2, 3}));
  for (int i = 0; i < 400; ++i) doc.Record(Text("ABCDEFG") + kCr);
  Session s(doc);
  ASSERT_EQ(s.Open(), WM_OK);
  const std::vector<std::string> chunks = s.Chunks();
  ASSERT_EQ(chunks.size(), 401u);
  const std::string tabs = PlainTabSet({1, 2, 3});
  const std::string text =
      "char 65, char 66, char 67, char 68, char 69, char 70, char 71, break 1 0";
  EXPECT_EQ(chunks[0], kPlainStart + ", " + tabs + ", " + text);
  for (size_t i = 1; i < 400; ++i)
    ASSERT_EQ(chunks[i], kPlainStart + ", " + tabs + ", " + text) << i;
  EXPECT_EQ(chunks[400], kPlainStart + ", " + tabs + ", break 2 0");
  EXPECT_EQ(s.file.counters().seeks, 0u) << LogText(s.file);
  EXPECT_LE(s.file.counters().bytes_requested, doc.size() + 2 * 2048);
}

TEST(ChunkStartTabs, FirstChunkOfAResumedStreamReadsTheTableFromTheFile) {
  // A host that resumes on a fresh stream far from the table: the first
  // chunk start goes to the table and back, later chunks do not.
  Doc doc = Doc().FormatRecord(TabTable({1, 2}));
  for (int i = 0; i < 300; ++i) doc.Record(Text("ABCDEFG") + kCr);
  Session first(doc);
  ASSERT_EQ(first.Open(), WM_OK);
  first.recorder.StopAtEveryBreak();
  for (int i = 0; i < 250; ++i) first.Read();
  const int32_t position = first.Tell();
  Bytes saved(WM_SAVED_STATE_SIZE);
  VwGetData(saved.data(), first.proc);

  Session resumed(doc);
  ASSERT_EQ(resumed.Open(), WM_OK);
  ASSERT_EQ(resumed.Seek(position), WM_OK);
  VwSetData(saved.data(), resumed.proc);
  const size_t logStart = resumed.file.log().size();
  const std::vector<std::string> chunks = resumed.Chunks();
  ASSERT_EQ(chunks.size(), 51u);
  for (const std::string &chunk : chunks)
    ASSERT_TRUE(chunk.starts_with(kPlainStart + ", " + PlainTabSet({1, 2}))) << chunk;
  // seek to the table's count byte, seek back to the chunk: once.
  EXPECT_EQ(LogText(resumed.file, logStart).find("seek(0, 8) = 0"),
            LogText(resumed.file, logStart).rfind("seek(0, 8) = 0"));
  EXPECT_NE(LogText(resumed.file, logStart).find("seek(0, 8) = 0"), std::string::npos);
  EXPECT_EQ(resumed.file.counters().seeks, 3u) << LogText(resumed.file, logStart);
}

TEST(ChunkStartTabs, AReadFailureInTheTableIsNotRemembered) {
  // The resumed chunk's table read fails: that chunk gets an empty tab set,
  // and the next chunk reads the table from the file again.
  Doc doc = Doc().FormatRecord(TabTable({1, 2}));
  for (int i = 0; i < 300; ++i) doc.Record(Text("ABCDEFG") + kCr);
  const int32_t resumeAt = 15 + 200 * 12;
  Session s(doc);
  ASSERT_EQ(s.Open(), WM_OK);
  ASSERT_EQ(s.Read(), WM_OK);  // the whole document, so that tabTablePos is set
  ASSERT_EQ(s.State().saved.tabTablePos, 8);
  ASSERT_EQ(s.Seek(resumeAt), WM_OK);
  const auto tableRead = static_cast<uint32_t>(s.file.counters().reads + 1);
  EditFaults(s.file, [&](wmh_file_faults &f) { f.fail_read_call = tableRead; });
  s.recorder.Take();
  const std::vector<std::string> chunks = s.Chunks();
  ASSERT_GE(chunks.size(), 2u);
  const std::string text =
      "char 65, char 66, char 67, char 68, char 69, char 70, char 71, break 1 0";
  EXPECT_EQ(chunks[0], kPlainStart + ", property 21 0 0 0, property 23 0 0 0, " + text);
  EXPECT_EQ(chunks[1], kPlainStart + ", " + PlainTabSet({1, 2}) + ", " + text);
}

TEST(ChunkStartTabs, TheTableIssuedIsTheOneTheStateNames) {
  // Two tables; a host that goes back to a state saved before the second
  // one gets the first table again, and the second after it.
  const Doc doc = Doc()
                      .FormatRecord(TabTable({1, 2}))
                      .Record(Text("A") + kCr)
                      .Record(FormatEscape(TabTable({7})))
                      .Record(Text("B") + kCr)
                      .Record(Text("C") + kCr);
  Session s(doc);
  ASSERT_EQ(s.Open(), WM_OK);
  s.recorder.StopAtEveryBreak();
  s.Read();
  const int32_t position = s.Tell();
  Bytes saved(WM_SAVED_STATE_SIZE);
  VwGetData(saved.data(), s.proc);
  s.Read();
  s.Read();
  s.Read();
  s.recorder.Take();
  ASSERT_EQ(s.Seek(position), WM_OK);
  VwSetData(saved.data(), s.proc);
  const std::vector<std::string> chunks = s.Chunks();
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0], kPlainStart + ", " + PlainTabSet({1, 2}) + ", " + PlainTabSet({7}) +
                           ", char 66, break 1 0");
  EXPECT_EQ(chunks[1], kPlainStart + ", " + PlainTabSet({7}) + ", char 67, break 1 0");
  EXPECT_EQ(chunks[2], kPlainStart + ", " + PlainTabSet({7}) + ", break 2 0");
}

// ---- decimal-tab look-ahead -------------------------------------------------

namespace {

// Eight columns with alignment characters 'a' to 'h'.
Doc EightTabs() {
  return Doc().FormatRecord(TabTable({1, 2, 3, 4, 5, 6, 7, 8}) +
                            AlignChars({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
}

// The eight stops with the given ones aligned on their characters.
std::string EightStops(std::initializer_list<int> aligned) {
  std::vector<std::string> stops;
  for (int i = 0; i < 8; ++i) stops.push_back(Stop(SO_TAB_PLAIN, 0, (i + 1) * kTwipsPerColumn));
  for (int i : aligned) stops[i] = Stop(SO_TAB_ALIGNED, 'a' + i, (i + 1) * kTwipsPerColumn);
  return TabSet(stops);
}

std::string Specials(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? ", " : "") + std::string("special 1");
  return text;
}

}  // namespace

TEST(DecimalTabs, MarksEveryByte8OfTheParagraphAtItsTabIndex) {
  Session s(EightTabs().Record(Bytes{8, 65, 9, 66, 8, 67, 13}));
  ASSERT_EQ(s.Open(), WM_OK);
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", " + PlainTabSet({1, 2, 3, 4, 5, 6, 7, 8}) + ", " +
                                     EightStops({0, 2}) +
                                     ", special 1, char 65, special 1, char 66, special 1, "
                                     "char 67, break 1 0");
  EXPECT_EQ(s.State().saved.tabCount, 3);
  EXPECT_EQ(s.State().saved.decimalTabBits[0], 0x05);
}

TEST(DecimalTabs, OutcomesOfTheLookAhead) {
  const std::string tabs = PlainTabSet({1, 2, 3, 4, 5, 6, 7, 8});
  RunCases({
      {"only bits already set: no tab set",
       EightTabs().Record(Bytes{8, 65, 13}).Record(Bytes{8, 66, 13}),
       tabs + ", " + EightStops({0}) +
           ", special 1, char 65, break 1 0, special 1, char 66, break 1 0"},
      {"runs again after a paragraph break",
       EightTabs().Record(Bytes{8, 13}).Record(Bytes{8, 9, 8, 13}),
       tabs + ", " + EightStops({0}) + ", special 1, break 1 0, " + EightStops({0, 2}) +
           ", special 1, special 1, special 1, break 1 0"},
      {"runs again after escape 3",
       EightTabs().Record(Bytes{8} + Esc(1, 3) + Bytes{9, 8, 9, 9, 9, 8, 13}),
       tabs + ", " + EightStops({0, 2, 6}) + ", special 1, special 4, special 1, " +
           EightStops({0, 2, 4, 6}) +
           ", special 1, special 1, special 1, special 1, special 1, "
           "break 1 0"},
      {"ends at the end of the input", EightTabs().Record(Bytes{9, 8, 9, 8}),
       tabs + ", special 1, " + EightStops({0, 2}) + ", special 1, special 1, special 1"},
      {"a trailer byte 13 ends it", EightTabs().Record(Bytes{8, 65}, 13, 8).Record(Bytes{8, 13}),
       tabs + ", " + EightStops({0}) + ", special 1, char 65, special 1, break 1 0"},
      {"a header byte 13 ends it",
       EightTabs().Record(Bytes{8, 65}).Record(Bytes{66, 8, 67, 68, 69, 70, 71, 72, 13}),
       tabs + ", " + EightStops({0}) +
           ", special 1, char 65, char 66, special 1, char 67, char 68, char 69, char 70, "
           "char 71, char 72, break 1 0"},
      {"trailer bytes 9 and 8 count as tabs",
       EightTabs().Record(Bytes{8, 65}, 9, 8).Record(Bytes{66, 13}),
       tabs + ", " + EightStops({0, 2}) + ", special 1, char 65, char 66, break 1 0"},
      {"a header byte 8 counts as a tab",
       EightTabs().Record(Bytes{8, 65}).Record(Bytes{66, 67, 68, 13}),
       tabs + ", " + EightStops({0, 1}) +
           ", special 1, char 65, char 66, char 67, char 68, break 1 0"},
      {"escape bytes are seen as plain bytes",
       EightTabs().Record(Bytes{8} + Esc(3, 16, {9}) + Esc(2, 8, {8}) + Bytes{13}),
       tabs + ", " + EightStops({0, 2, 3}) +
           ", special 1, char 9, property 8 10 1 0, "
           "property 8 10 0 0, break 1 0"},
  });
}

TEST(DecimalTabs, StreamIsBackAtTheByteAfterThe8) {
  Session s(EightTabs().Record(Bytes{8, 65, 9, 8, 66, 13}));
  ASSERT_EQ(s.Open(), WM_OK);
  int32_t atTabSet = -1;
  int16_t recordLeftAtTabSet = -1;
  s.recorder.onEvent = [&](const std::string &event) {
    if (!event.starts_with("tabstop 4")) return;
    atTabSet = s.Tell();
    recordLeftAtTabSet = s.State().recordLeft;
  };
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  const int32_t recordStart = static_cast<int32_t>(EightTabs().size());
  EXPECT_EQ(atTabSet, recordStart + 3);
  EXPECT_EQ(recordLeftAtTabSet, 6 + 2 - 1);  // the record reader's count is untouched
  EXPECT_NE(s.recorder.Joined().find("special 1, char 65, special 1, special 1, char 66"),
            std::string::npos);
}

TEST(DecimalTabs, EmptyTableGivesAnEmptySet) {
  Session s(Doc().FormatRecord().Record(Bytes{8, 13}));
  ASSERT_EQ(s.Open(), WM_OK);
  s.State().saved.tabTablePos = 5000;  // beyond the end: every column -1
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart +
                                     ", property 21 0 0 0, property 23 0 0 0, "
                                     "property 21 0 0 0, property 23 0 0 0, special 1, break 1 0, "
                                     "break 2 0");
}

TEST(DecimalTabs, BitsSurviveChunksAndTheChunkStartIssuesPlainStops) {
  Session s(EightTabs().Record(Bytes{8, 13}).Record(Bytes{8, 9, 8, 13}).Record(Bytes{8, 13}));
  ASSERT_EQ(s.Open(), WM_OK);
  const std::vector<std::string> chunks = s.Chunks();
  ASSERT_EQ(chunks.size(), 4u);
  const std::string start = kPlainStart + ", " + PlainTabSet({1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(chunks[0], start + ", " + EightStops({0}) + ", special 1, break 1 0");
  // The chunk start issues plain stops. The host stopped at each break,
  // before the break's reset of the tab count, so each look-ahead counts on
  // from where the last one ended: 1, then 4; the old bits stay aligned.
  EXPECT_EQ(chunks[1],
            start + ", " + EightStops({0, 1, 3}) + ", special 1, special 1, special 1, break 1 0");
  EXPECT_EQ(chunks[2], start + ", " + EightStops({0, 1, 3, 4}) + ", special 1, break 1 0");
  EXPECT_EQ(s.State().saved.decimalTabBits[0], 0x1B);
}

TEST(DecimalTabs, TabCountStopsAtAHundredAndMarksBit100) {
  // 8, then 99 tabs bring the count to 100; the next 8 marks bit 100, which
  // belongs to no stop. Every 8 and 9 after it changes nothing: the result
  // is the one a scan to the paragraph's end gives.
  const Bytes paragraph = Bytes{8} + Repeat(9, 99) + Bytes{8} + Repeat(8, 50) + Repeat(9, 50) + kCr;
  Session s(EightTabs().Record(paragraph));
  ASSERT_EQ(s.Open(), WM_OK);
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", " + PlainTabSet({1, 2, 3, 4, 5, 6, 7, 8}) + ", " +
                                     EightStops({0}) + ", " + Specials(201) + ", break 1 0");
  EXPECT_EQ(s.State().saved.tabCount, 100);
  const uint8_t *bits = s.State().saved.decimalTabBits;
  EXPECT_EQ(bits[0], 0x01);
  for (int i = 1; i < 12; ++i) EXPECT_EQ(bits[i], 0) << i;
  EXPECT_EQ(bits[12], 0x10);  // bit 100
}

TEST(DecimalTabs, LookAheadEndsOnceNothingCanChangeWithTheSameOutcome) {
  // With the count at 100 and bit 100 set no later byte can change the
  // outcome, so the look-ahead stops there. Its output is that of the scan
  // to the paragraph's end, and a paragraph running on past the 1 KiB buffer
  // costs the look-ahead no host read or seek.
  const Bytes paragraph = Bytes{8} + Repeat(9, 99) + Bytes{8} + Repeat(9, 1400) + Bytes{8} + kCr;
  UTSetBufferSizeKb(1);
  Session s(EightTabs().Record(paragraph));
  UTClearAllGlobalOptions();
  ASSERT_EQ(s.Open(), WM_OK);
  int tabSets = 0;
  size_t logBeforeLookAhead = 0, logAfterLookAhead = 0;
  s.recorder.onEvent = [&](const std::string &event) {
    if (event == "property 23 0 0 0" && tabSets == 1) logBeforeLookAhead = s.file.log().size();
    if (event == "property 21 0 0 0" && ++tabSets == 2) logAfterLookAhead = s.file.log().size();
  };
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", " + PlainTabSet({1, 2, 3, 4, 5, 6, 7, 8}) + ", " +
                                     EightStops({0}) + ", " + Specials(1502) + ", break 1 0");
  EXPECT_EQ(s.State().saved.decimalTabBits[12], 0x10);
  EXPECT_EQ(logAfterLookAhead, logBeforeLookAhead) << LogText(s.file, logBeforeLookAhead);
  EXPECT_GT(s.file.counters().reads, 1u);  // the paragraph itself did run past the buffer
}

TEST(DecimalTabs, CountAtAHundredWithoutBit100GoesOn) {
  // Bit 0 is old, so the only new bit is the one the 8 after the 120 tabs
  // sets at the count of 100; a look-ahead that gave up at the count alone
  // would issue nothing.
  Session s(EightTabs().Record(kCr).Record(Bytes{8} + Repeat(9, 120) + Bytes{8, 13}));
  ASSERT_EQ(s.Open(), WM_OK);
  s.recorder.StopAtEveryBreak();
  s.Read();
  s.recorder.Take();
  s.State().saved.decimalTabBits[0] = 0x01;
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", " + PlainTabSet({1, 2, 3, 4, 5, 6, 7, 8}) + ", " +
                                     EightStops({0}) + ", " + Specials(122) + ", break 1 0");
  EXPECT_EQ(s.State().saved.decimalTabBits[12], 0x10);
}

TEST(DecimalTabs, RestoredCountAtAHundred) {
  struct Restored {
    const char *name;
    uint8_t bit100;
    std::string lookAhead;
  } cases[] = {
      {"bit 100 clear: new, the set is issued", 0x00, EightStops({}) + ", "},
      {"bit 100 set: nothing new", 0x10, ""},
  };
  for (const Restored &c : cases) {
    SCOPED_TRACE(c.name);
    Session s(EightTabs().Record(Bytes{13}).Record(Bytes{8, 9, 8, 13}));
    ASSERT_EQ(s.Open(), WM_OK);
    s.recorder.StopAtEveryBreak();
    s.Read();
    s.recorder.Take();
    s.State().saved.tabCount = 100;
    s.State().saved.decimalTabBits[12] = c.bit100;
    s.Read();
    EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", " + PlainTabSet({1, 2, 3, 4, 5, 6, 7, 8}) +
                                       ", " + c.lookAhead +
                                       "special 1, special 1, special 1, break 1 0");
    EXPECT_EQ(s.State().saved.decimalTabBits[12], 0x10);
    EXPECT_EQ(s.State().saved.tabCount, 100);
  }
}
