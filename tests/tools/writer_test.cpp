// The writer: the bytes each construct of the source language becomes, its
// error messages, and documents that round-trip through the module.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "document_writer.h"
#include "record_layout.h"
#include "tool_harness.h"

namespace wmtool::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// The record the writer puts first when the source gives no format record.
const Bytes kDefaultFormatRecord = {0x00, 0x09, 27, 0, 2, 0, 0, 0, 0};

// Checks that the document opens with the nine bytes of the default format record and returns the
// rest, so the layout cases can list just what their own source adds.
Bytes AfterDefaultFormat(const std::string &source) {
  Bytes bytes = Write(source);
  EXPECT_GE(bytes.size(), kDefaultFormatRecord.size());
  EXPECT_TRUE(std::equal(kDefaultFormatRecord.begin(), kDefaultFormatRecord.end(), bytes.begin()))
      << source;
  return Bytes(bytes.begin() + kDefaultFormatRecord.size(), bytes.end());
}

// What bytes covers depends on the test: the document without its default format record in the
// first one below, the whole document in the second.
struct LayoutCase {
  const char *source;
  Bytes bytes;
};

// A record opens with its length in two bytes, high byte first, and closes with two more; the
// length counts all of them. "AB" gives 2 + 2 letters + the paragraph end 13 + 2 = 7. An escape is
// 27, a length, a code and arguments, its length counting from the code: {num 300} is 27, 3, 10,
// 0x01, 0x2C, as 300 is 0x012C. {header}, {trailer} and len= put the given values in place of the
// computed ones, so those cases disagree with the real sizes on purpose.
TEST(WriterLayout, EachInlineConstructBecomesItsBytes) {
  const LayoutCase cases[] = {
      {"AB", {0, 7, 'A', 'B', 13, 0, 0}},
      {"\n", {0, 5, 13, 0, 0}},
      {"a{tab}b{dtab}c", {0, 10, 'a', 9, 'b', 8, 'c', 13, 0, 0}},
      {"a\tb", {0, 8, 'a', 9, 'b', 13, 0, 0}},
      {"a\r\n", {0, 6, 'a', 13, 0, 0}},
      {"{num 300}", {0, 10, 27, 3, 10, 0x01, 0x2C, 13, 0, 0}},
      {"{num -10}", {0, 10, 27, 3, 10, 0xFF, 0xF6, 13, 0, 0}},
      {"{indent 4}", {0, 10, 27, 3, 15, 0, 3, 13, 0, 0}},
      {"{sup 2}", {0, 10, 27, 3, 8, 9, '2', 13, 0, 0}},
      {"{sub 2}", {0, 10, 27, 3, 8, 5, '2', 13, 0, 0}},
      {"{pos 7 ab}", {0, 11, 27, 4, 8, 7, 'a', 'b', 13, 0, 0}},
      {"{on}x{off}", {0, 12, 27, 1, 4, 'x', 27, 1, 5, 13, 0, 0}},
      {"{lit A}", {0, 9, 27, 2, 16, 'A', 13, 0, 0}},
      {"{framed A}", {0, 10, 27, 3, 6, 1, 'A', 13, 0, 0}},
      {"{flag 0x60 x}", {0, 10, 27, 3, 7, 0x60, 'x', 13, 0, 0}},
      {"{region}x{br}", {0, 14, 27, 3, 14, 0, 0, 'x', 27, 1, 3, 13, 0, 0}},
      {"{esc 29 len=5 1 2}", {0, 10, 27, 5, 29, 1, 2, 13, 0, 0}},
      {"{esc 9 \"hi\"}", {0, 10, 27, 3, 9, 'h', 'i', 13, 0, 0}},
      {"{bytes 1 2 0x1b}", {0, 8, 1, 2, 27, 13, 0, 0}},
      {"{{x}", {0, 8, '{', 'x', '}', 13, 0, 0}},
      {"\xC3\x89t\xC3\xA9", {0, 8, 0xC9, 't', 0xE9, 13, 0, 0}},
      {"x{nobreak}", {0, 5, 'x', 0, 0}},
      {"{header 7 5}x", {7, 5, 'x', 13, 0, 0}},
      {"x{trailer 13 13}", {0, 6, 'x', 13, 13, 13}},
      {"x{cut}y", {0, 5, 'x', 0, 0, 0, 6, 'y', 13, 0, 0}},
      {"{skip hid}x", {0, 10, 27, 4, 17, 'h', 'i', 'd', 0, 0, 0, 6, 'x', 13, 0, 0}},
      {"{# a comment}", {}},
      {"{page}", {0, 7, 27, 1, 11, 0, 0, 0, 5, 4, 0, 0}},
      {"{raw 0 5 65 0 0}", {0, 5, 65, 0, 0}},
  };
  for (const LayoutCase &c : cases) {
    EXPECT_EQ(AfterDefaultFormat(c.source), c.bytes) << c.source;
  }
}

// Compares the whole output, since a format record in the source replaces the default one and
// {noformat} leaves it out. Tab columns take two bytes each after their count. Spacing has two
// forms: 2 becomes sub-record 3 with the value 2, while 1.5 becomes sub-record 8 counting
// half-lines, 3.
TEST(WriterLayout, FormatRecordCarriesItsSubRecordsInOrder) {
  const LayoutCase cases[] = {
      {"{format}", {0, 9, 27, 0, 2, 0, 0, 0, 0}},
      {"{format tabs 1 2 3}", {0, 17, 27, 0, 2, 0, 0, 1, 3, 0, 1, 0, 2, 0, 3, 0, 0}},
      {"{format len=3; unused 1 2; margins 1 65; spacing 1.5; align . ,; sub 200 1 9 9}",
       {0,    29, 27, 3,   2, 1,   2,  //
        2,    2,  0,  1,   0, 65,      // margins
        8,    0,  0,  3,               // one and a half lines: three half-lines
        7,    2,  0,  '.', 0, ',',     // alignment characters
        0xC8, 1,  9,  9,               // a sub-record the decoder passes over
        0,    0}},
      {"{format spacing 2}", {0, 13, 27, 0, 2, 0, 0, 3, 0, 0, 2, 0, 0}},
      {"{noformat}\nA", {0, 6, 'A', 13, 0, 0}},
  };
  for (const LayoutCase &c : cases) {
    EXPECT_EQ(Write(c.source), c.bytes) << c.source;
  }
}

// The message is matched as a part of the error text, the line exactly, counted from 1. The {num}
// cases sit just outside the signed 16-bit range: 65535 would fit into two bytes but would read
// back as -1, so it is refused, in hexadecimal too.
TEST(WriterErrors, NameTheLineAndTheFault) {
  const struct {
    const char *source;
    int line;
    const char *message;
  } cases[] = {
      {"a\n{bogus}", 2, "unknown command {bogus}"},
      {"a\n\n{sup x", 3, "not closed"},
      {"{num 70000}", 1, "the number must be a number from -32768 to 32767"},
      {"a\n{num 32768}", 2, "the number must be a number from -32768 to 32767, not '32768'"},
      {"{num 65535}", 1, "the number must be a number from -32768 to 32767, not '65535'"},
      {"{num 0xFFFF}", 1, "the number must be a number from -32768 to 32767, not '0xFFFF'"},
      {"{num -32769}", 1, "the number must be a number from -32768 to 32767, not '-32769'"},
      {"text {page}", 1, "holds nothing else"},
      {"{indent 0}", 1, "the indent in columns must be a number from 1 to 256"},
      {"\xE2\x82\xAC", 1, "U+20AC cannot be written in latin1"},
      {"\xFF", 1, "not valid UTF-8"},
      {"{format tabs x}", 1, "a column must be a number"},
      {"{format bogus 1}", 1, "unknown format clause 'bogus'"},
      {"{tab 1}", 1, "{tab} takes 0 arguments"},
      {"{lit ab}", 1, "not one character"},
      {"{esc 9 \"open}", 1, "quoted argument is not closed"},
      {"a\rb", 1, "the control character 13 cannot stand in text; write it as {bytes 13}"},
  };
  for (const auto &c : cases) {
    const writer::WriteResult r = writer::WriteDocument(c.source);
    EXPECT_FALSE(r.ok()) << c.source;
    EXPECT_EQ(r.errorLine, c.line) << c.source;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.source << ": " << r.error;
  }
}

// The calls of a decoded document after the chunk start (spacing and indent)
// and before the end-of-document break, as Name(args)[=answer].
std::vector<std::string> ContentCalls(const std::string &source) {
  // The three groups are the name without a leading SO, the arguments, and the answer where the
  // call has one. A call EmitBreak with the arguments 1,0 and the answer 0 thus becomes
  // "EmitBreak(1,0)=0". A change of the trace format would make lines fail to match and silently
  // vanish from the result.
  const std::regex line(
      R"re(\{"call":"(?:SO)?(\w+)","args":\[([-0-9,]*)\](?:,"answer":(\d+))?\})re");
  std::vector<std::string> calls;
  std::istringstream in(Events(source));
  bool started = false;
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;  // the open and read results
    std::string call = m[1].str() + "(" + m[2].str() + ")";
    if (m[3].matched) call += "=" + m[3].str();
    if (!started) {
      // rfind from position 0 is a prefix test. The first SetProperty(13, is itself dropped; later
      // ones, as {indent} causes, are kept.
      started = call.rfind("SetProperty(13,", 0) == 0;
      continue;
    }
    // The answer is part of the comparison, so only a break of kind 2 answered with 1 ends the
    // list; paragraph breaks, EmitBreak(1,0)=0, stay in it.
    if (call == "EmitBreak(2,0)=1") break;
    calls.push_back(call);
  }
  return calls;
}

using Calls = std::vector<std::string>;

// Character arguments are codes: {num 300} arrives as 51, 48, 48, the digits "300". Distances are
// 144 units a column, so {indent 4} gives 576 and a tab at column 10 gives 1440. Line spacing is
// 240 units a line, so 1.5 gives 360. A decimal tab stop carries its alignment character, 46 for a
// full stop and 44 for a comma. The flag 0x60 has two bits set and switches two properties on and
// off.
TEST(WriterRoundTrip, ModuleDecodesEachConstructAsWritten) {
  const struct {
    const char *source;
    Calls calls;
  } cases[] = {
      {"AB", {"EmitChar(65)", "EmitChar(66)", "EmitBreak(1,0)=0"}},
      {"{sup 2}",
       {"SetProperty(8,10,1,0)", "EmitChar(50)", "SetProperty(8,10,0,0)", "EmitBreak(1,0)=0"}},
      {"{sub 2}",
       {"SetProperty(8,11,1,0)", "EmitChar(50)", "SetProperty(8,11,0,0)", "EmitBreak(1,0)=0"}},
      {"{num 300}", {"EmitChar(51)", "EmitChar(48)", "EmitChar(48)", "EmitBreak(1,0)=0"}},
      {"{num 32767}",
       {"EmitChar(51)", "EmitChar(50)", "EmitChar(55)", "EmitChar(54)", "EmitChar(55)",
        "EmitBreak(1,0)=0"}},
      {"{num -32768}",
       {"EmitChar(45)", "EmitChar(51)", "EmitChar(50)", "EmitChar(55)", "EmitChar(54)",
        "EmitChar(56)", "EmitBreak(1,0)=0"}},
      {"{indent 4}x",
       {"SetProperty(13,576,0,0)", "EmitChar(120)", "EmitBreak(1,0)=0", "SetProperty(13,0,0,0)"}},
      {"{on}x{off}",
       {"SetProperty(8,4,1,0)", "EmitChar(120)", "SetProperty(8,4,0,0)", "EmitBreak(1,0)=0"}},
      {"{flag 0x60 x}y",
       {"SetProperty(8,2,1,0)", "SetProperty(8,3,1,0)", "EmitChar(120)", "SetProperty(8,2,0,0)",
        "SetProperty(8,3,0,0)", "EmitChar(121)", "EmitBreak(1,0)=0"}},
      {"{framed A}",
       {"SetProperty(8,12,1,0)", "EmitChar(65)", "SetProperty(8,12,0,0)", "EmitBreak(1,0)=0"}},
      {"{lit A}", {"EmitChar(65)", "EmitBreak(1,0)=0"}},
      {"{region}x{br}",
       {"SetProperty(12,3,0,0)", "EmitChar(120)", "EmitSpecial(4)", "SetProperty(12,1,0,0)",
        "EmitBreak(1,0)=0"}},
      {"a{tab}b", {"EmitChar(97)", "EmitSpecial(1)", "EmitChar(98)", "EmitBreak(1,0)=0"}},
      {"{bytes 5 6 7}", {"EmitSpecial(7)", "EmitSpecial(6)", "EmitSpecial(3)", "EmitBreak(1,0)=0"}},
      {"{page}\nx", {"EmitBreak(1,0)=0", "EmitChar(120)", "EmitBreak(1,0)=0"}},
      {"{skip hidden}x", {"EmitChar(120)", "EmitBreak(1,0)=0"}},
      {"{format spacing 2}", {"SetSpacing(3,480,0,0)"}},
      {"{format spacing 1.5}", {"SetSpacing(3,360,0,0)"}},
      {"{format tabs 1 2 3}",
       {"SetProperty(21,0,0,0)", "EmitTabStop(1,0,32,144)", "EmitTabStop(1,0,32,288)",
        "EmitTabStop(1,0,32,432)", "SetProperty(23,0,0,0)"}},
      {"{format tabs 10 20; align . ,}\n{dtab}1.5{dtab}2,5",
       {"SetProperty(21,0,0,0)", "EmitTabStop(1,0,32,1440)", "EmitTabStop(1,0,32,2880)",
        "SetProperty(23,0,0,0)",  // the format record's plain stops
        "SetProperty(21,0,0,0)", "EmitTabStop(4,46,32,1440)", "EmitTabStop(4,44,32,2880)",
        "SetProperty(23,0,0,0)",  // the paragraph's decimal tabs found by the look-ahead
        "EmitSpecial(1)", "EmitChar(49)", "EmitChar(46)", "EmitChar(53)", "EmitSpecial(1)",
        "EmitChar(50)", "EmitChar(44)", "EmitChar(53)", "EmitBreak(1,0)=0"}},
  };
  for (const auto &c : cases) {
    // The full lists are compared, so an extra call or a changed order fails as much as a missing
    // call.
    EXPECT_EQ(ContentCalls(c.source), c.calls) << c.source;
  }
}

// The lengths lie around the 1531 content bytes of a full record: 1530 letters and the paragraph
// end fill one exactly, 1531 push the paragraph end into a second, 3062 is twice 1531, and 5000
// needs four records. A byte lost or doubled at a record boundary would show in the text.
TEST(WriterRoundTrip, LongParagraphsSpanRecordsWithoutLosingText) {
  for (size_t length : {1530u, 1531u, 1532u, 3062u, 5000u}) {
    const std::string text(length, 'a');
    EXPECT_EQ(Text(text), text + "\n") << length;
  }
}

// The numbers in full: the first {dtab} and 1530 letters fill the first record. The remaining 260
// letters, the second {dtab}, "1.5" and the paragraph end make 265 bytes, and with 4 for header
// and trailer 269, which is 0x010D. Its low byte is 13, the paragraph end. Changing the 1790 loses
// the case this test is for.
TEST(WriterRoundTrip, ContinuationHeadersDoNotEndTheDecimalTabLookAhead) {
  // 1531 bytes fill the first record; a rest of 265 bytes would give the
  // next record the length 0x010D, whose low byte reads as a paragraph end
  // to the look-ahead, which would then miss the second decimal tab.
  const std::string source =
      "{format tabs 10 20; align . .}\n{dtab}" + std::string(1790, 'a') + "{dtab}1.5";
  const Bytes bytes = Write(source);
  const Calls calls = ContentCalls(source);
  // Each decimal tab that the look-ahead finds causes one stop of kind 4 with the character 46.
  // The plain stops of the format record have kind 1 and are not counted.
  const auto aligned = std::count_if(calls.begin(), calls.end(), [](const std::string &c) {
    return c.rfind("EmitTabStop(4,46,", 0) == 0;
  });
  EXPECT_EQ(aligned, 2);
  EXPECT_EQ(Text(source), std::string(1, '\t') + std::string(1790, 'a') + "\t1.5\n");
}

TEST(WriterRoundTrip, SampleMemoDecodes) {
  // The sample is read from the source tree, and a missing file would read as an empty source, so
  // the searches below would fail rather than the reading.
  const std::string source = ReadFile(WORDMARC_SAMPLES_SOURCE_DIR "/memo.wms");
  // With tabs expanded the columns become spaces, which lets the table row below be checked with
  // its exact alignment.
  const std::string text = Text(source, /*expandTabs=*/true);
  EXPECT_NE(text.find("MEMORANDUM\n"), std::string::npos);
  EXPECT_NE(text.find("Toner cartridges                       6         1,134.00\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    Orders received after 28 March"), std::string::npos);
  EXPECT_NE(text.find("distilled H2O"), std::string::npos);
  EXPECT_NE(text.find("memo number 14 of"), std::string::npos);
}

// A run of tokens as paragraphs have them: mostly single characters, now and
// then an escape of a few bytes or a long one, and a rare header or trailer.
std::vector<writer::Token> RandomTokens(std::mt19937 &random, size_t count) {
  std::vector<writer::Token> tokens;
  for (size_t i = 0; i < count; ++i) {
    const unsigned kind = random() % 100;
    // Of 100 kinds, 90 give a single byte, 8 give 2 to 9 bytes and 2 give 100 to 257. The upper
    // end matters: 257 is also the allowance for one token in the bound on held bytes below.
    const size_t size = kind < 90 ? 1 : kind < 98 ? 2 + random() % 8 : 100 + random() % 158;
    // The letter follows the position in the run, so a token that is lost or out of order changes
    // the bytes and not merely their number.
    writer::Token t{Bytes(size, static_cast<uint8_t>('a' + i % 26)), {}, {}};
    if (random() % 500 == 0) t.header = std::array<uint8_t, 2>{1, 2};
    if (random() % 500 == 0) t.trailer = std::array<uint8_t, 2>{3, 4};
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// Lays out the same tokens twice, as a whole and one at a time, and requires identical bytes. The
// seed is fixed and the output of mt19937 is defined by the standard, so a failing round comes
// back on the next run with the same library and code.
TEST(WriterLayout, StreamingLayoutMakesTheRecordsOfTheWholeRun) {
  std::mt19937 random(20261223);
  for (int round = 0; round < 200; ++round) {
    // The first hundred rounds stay below 2000 tokens to cover short runs, possibly empty ones;
    // the others reach 39999 and span many records. Odd rounds lay out a continuation.
    const size_t count = round < 100 ? random() % 2000 : random() % 40000;
    const std::vector<writer::Token> tokens = RandomTokens(random, count);
    const bool continuation = round % 2 == 1;
    const std::optional<std::vector<writer::Record>> whole = writer::LayOut(tokens, continuation);
    ASSERT_TRUE(whole.has_value());
    Bytes expected, streamed;
    for (const writer::Record &r : *whole) writer::AppendRecord(expected, r);
    // held is the number of content bytes added but not yet handed out: Add raises it and the
    // callback lowers it. If a record comes out during Add, before its token is counted, the
    // unsigned value may wrap for a moment and is right again after the addition.
    size_t mostHeld = 0, held = 0;
    writer::StreamingLayout layout([&](const writer::Record &r) {
      writer::AppendRecord(streamed, r);
      held -= r.content.size();
    });
    layout.Begin(continuation);
    for (const writer::Token &t : tokens) {
      ASSERT_TRUE(layout.Add(t));
      held += t.bytes.size();
      mostHeld = std::max(mostHeld, held);
    }
    // The last bytes wait for Finish, so the streamed records may be compared only after it.
    layout.Finish();
    ASSERT_EQ(streamed, expected) << "round " << round << ", " << count << " tokens";
    // A few records' worth of bytes at most wait for their record.
    EXPECT_LE(mostHeld, 5 * writer::kMaxRecordContent + 257) << "round " << round;
  }
}

// Source handed out a few bytes at a time, counting what has been read.
class TricklingSource : public writer::SourceInput {
 public:
  // A small odd step makes reads end inside commands and characters, which a source read in one go
  // would never show.
  explicit TricklingSource(std::string text, size_t step = 7)
      : text_(std::move(text)), step_(step) {}
  size_t Read(char *buffer, size_t size, std::string &error) override {
    // Checked before reading, so the failure comes with the first call at or beyond failAt_: with
    // 5000 and steps of 3 the reads reach 4998, then 5001, and the next call fails. Zero means no
    // failure.
    if (failAt_ != 0 && at_ >= failAt_) {
      error = "the disk is on fire";
      return 0;
    }
    // At the end of the text this is 0 with error untouched, which is how the end differs from a
    // failure. at_ never exceeds the text's size, so the subtraction cannot wrap.
    const size_t n = std::min({size, step_, text_.size() - at_});
    std::copy_n(text_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }
  bool Rewind(std::string &) override {
    at_ = 0;
    // Counts the rewinds, not the passes begun: a source read twice gives 1. failAt_ stays in
    // force after a rewind.
    ++passes_;
    return true;
  }
  size_t at() const { return at_; }
  int passes() const { return passes_; }
  size_t failAt_ = 0;

 private:
  std::string text_;
  size_t step_;
  size_t at_ = 0;
  int passes_ = 0;
};

class RecordingOutput : public writer::DocumentOutput {
 public:
  // Keeps a reference to the source in order to ask for its position, so the source must outlive
  // this output.
  explicit RecordingOutput(const TricklingSource &source) : source_(source) {}
  bool Write(const uint8_t *bytes, size_t size) override {
    // As long as nothing has been stored this is the first write, and the source's position then
    // shows how much was read before any output appeared.
    if (bytes_.empty()) sourceReadAtFirstWrite_ = source_.at();
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    return true;
  }
  Bytes bytes_;
  size_t sourceReadAtFirstWrite_ = 0;

 private:
  const TricklingSource &source_;
};

TEST(WriterStreaming, WritesAsItReadsAndMakesTheSameBytesAsFromMemory) {
  // One paragraph of a megabyte, with escapes, a long run and cuts in it;
  // before it a page and a comment, after it a few short lines.
  std::string paragraph;
  for (int i = 0; paragraph.size() < (1u << 20); ++i) {
    paragraph += "word \xC3\xA9{tab}";
    // Both conditions hold at i = 0 too, so the paragraph has a long escape and a cut from its
    // first word on. The 300 characters are more than the single length byte of an escape can
    // state.
    if (i % 97 == 0) paragraph += "{sup " + std::string(300, 'x') + "}";
    if (i % 1001 == 0) paragraph += "{cut}{num -7}";
  }
  const std::string source =
      "{# a comment}\n{page}\n" + paragraph + "\nshort\n\n{format tabs 4}\nend";
  // A plain word with its tab is 12 bytes and 4093 is 12 * 341 + 1, so the reads end at shifting
  // places within the words, among them between the two bytes of the accented letter.
  TricklingSource input(source, 4093);
  RecordingOutput output(input);
  const writer::WriteStatus status = writer::WriteDocument(input, Charset::Latin1(), output);
  ASSERT_TRUE(status.ok()) << status.error;
  EXPECT_EQ(input.passes(), 1);  // rewound once, for the second pass
  // Write makes its document from a string in memory, so equality shows that the division into
  // reads leaves no mark on the output.
  EXPECT_TRUE(output.bytes_ == Write(source));
  // The first bytes went out long before the paragraph had been read.
  EXPECT_LT(output.sourceReadAtFirstWrite_, source.size() / 4);
}

TEST(WriterStreaming, ErrorsOfTheSourceAndOfItsInput) {
  {
    // The faulty command comes after 10000 letters read three bytes at a time, so the line number
    // has to be kept across thousands of reads.
    TricklingSource input(std::string(10000, 'a') + "\n{bogus}\n", 3);
    RecordingOutput output(input);
    const writer::WriteStatus status = writer::WriteDocument(input, Charset::Latin1(), output);
    EXPECT_EQ(status.error, "unknown command {bogus}");
    EXPECT_EQ(status.errorLine, 2);
  }
  {
    TricklingSource input(std::string(10000, 'a'), 3);
    input.failAt_ = 5000;
    RecordingOutput output(input);
    const writer::WriteStatus status = writer::WriteDocument(input, Charset::Latin1(), output);
    EXPECT_EQ(status.error, "the disk is on fire");
    EXPECT_EQ(status.errorLine, 0);
    // The text read before the failure would fill three records of 1531 bytes, yet none may have
    // gone out: a source that cannot be read to its end leaves no partial document.
    EXPECT_TRUE(output.bytes_.empty());
  }
  // A character cut between two reads, and a line ending cut between them.
  for (size_t step : {1u, 2u, 3u}) {
    // The letters stop one byte short of kMaxTextPiece, so the two-byte character lies across the
    // limit of a text piece. With step 1 every read also separates its bytes, and those of the
    // line ending; steps 2 and 3 move the cuts.
    const std::string source = std::string(writer::kMaxTextPiece - 1, 'a') +
                               "\xC3\xA9"
                               "b\r\nc";
    TricklingSource input(source, step);
    RecordingOutput output(input);
    ASSERT_TRUE(writer::WriteDocument(input, Charset::Latin1(), output).ok());
    EXPECT_TRUE(output.bytes_ == Write(source)) << step;
    // The decoded text proves the pieces were joined properly: one accented letter, and one line
    // end for the pair "\r\n". Comparing with Write alone would miss a fault that both ways of
    // reading share.
    EXPECT_TRUE(Text(source) == std::string(writer::kMaxTextPiece - 1, 'a') +
                                    "\xC3\xA9"
                                    "b\nc\n");
  }
}

}  // namespace
}  // namespace wmtool::testing
