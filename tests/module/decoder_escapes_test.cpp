// Escape sequences: what each code reports and how many bytes it takes.
// Most cases follow the escape with plain bytes, whose decoding as content
// shows exactly where the handler stopped reading.
#include <gtest/gtest.h>

#include "decode_helpers.h"

using namespace wmtest;

namespace {

// Feeds the decoder hand-built escape sequences and compares the events it reports as text. Esc(L,
// code, parameters) builds byte 27, the length L, the code and the parameters, and Body returns
// the events of a document without those of the chunk start and the end. Cases that need only
// content go through RunCases; tests that preset or inspect the saved state, or read a second
// chunk, drive a Session themselves. There the break is often answered with a stop, so that the
// state is seen before the decoder goes on and changes it.
struct Case {
  const char *name;
  Bytes content;
  std::string events;
};

void RunCases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    // Names the case in a failure; many cases share the one check below, and a failing one does
    // not keep the others from running.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(c.content), c.events);
  }
}

const Bytes kZ = Text("Z");  // char 90

// A record that claims 64 bytes but whose content stops after `content`:
// the input ends inside it.
Doc Truncated(const Bytes &content) {
  return Doc().FormatRecord().Raw(Bytes{0x00, 0x40} + content);
}

}  // namespace

TEST(Escapes, CodesThatReadNothing) {
  // L is 3 here, yet A and B both come out as characters: these codes do not use L to skip
  // anything.
  std::vector<Case> cases{
      {"code 0", Esc(3, 0, Text("AB")), "char 65, char 66"},
      {"code 12", Esc(3, 12, Text("AB")), "char 65, char 66"},
  };
  for (int code : {29, 30, 64, 200, 255}) {
    cases.push_back({"code above 28", Esc(3, code, Text("AB")), "char 65, char 66"});
  }
  RunCases(cases);
}

// L counts the code byte itself, so L 4 skips the three bytes A, B and C. L 1 and L 0 both skip
// nothing; 0 must not turn into a count of -1 or a huge one.
TEST(Escapes, DefaultHandlingSkipsLengthLessOne) {
  std::vector<Case> cases;
  for (int code : {1, 9, 13, 18, 20, 21, 22, 23, 24, 26, 28}) {
    cases.push_back({"L 4", Esc(4, code, Text("ABC")) + kZ, "char 90"});
    cases.push_back({"L 1", Esc(1, code) + kZ, "char 90"});
    cases.push_back({"L 0", Esc(0, code) + kZ, "char 90"});
  }
  RunCases(cases);
}

// The region is ended only if one is open: the first code 3 reports its end, the second gives just
// the special, and the paragraph break then has no region left to end.
TEST(Escapes, Code3SpecialRegionEndAndTabRestart) {
  RunCases({
      {"skips L - 1", Esc(3, 3, Text("AB")) + kZ, "special 4, char 90"},
      {"L 0 skips nothing", Esc(0, 3) + kZ, "special 4, char 90"},
      {"ends an open region once", Esc(1, 14, {0, 0}) + Esc(1, 3) + Esc(1, 3) + Bytes{13},
       "property 12 3 0 0, special 4, property 12 1 0 0, special 4, break 1 0"},
  });
}

TEST(Escapes, Code3ResetsTabCountWithoutABreak) {
  Session s(Doc().FormatRecord().Record(Esc(1, 3) + Bytes{13}));
  ASSERT_EQ(s.Open(), WM_OK);
  s.State().saved.tabCount = 9;
  // A break answered with go on would clear tabCount as well. Stopping there shows that the escape
  // did it.
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", special 4, break 1 0");
  EXPECT_EQ(s.State().saved.tabCount, 0);
}

// Unlike the default, which would skip L - 1 = 2 bytes for L 3, codes 4 and 5 skip one byte
// whenever L is above 1: A is dropped and B comes out as 66. The attribute is a flag and not a
// count, so opening or closing it twice reports one change, and a paragraph break leaves it alone.
TEST(Escapes, Codes4And5) {
  RunCases({
      {"4 skips exactly one byte", Esc(3, 4, Text("AB")) + kZ,
       "property 8 4 1 0, char 66, char 90"},
      {"4 with L 1 skips none", Esc(1, 4) + kZ, "property 8 4 1 0, char 90"},
      {"4 with L 0 skips none", Esc(0, 4) + kZ, "property 8 4 1 0, char 90"},
      {"4 twice opens once", Esc(1, 4) + Esc(2, 4, {0}) + kZ, "property 8 4 1 0, char 90"},
      {"5 while closed", Esc(1, 5) + kZ, "char 90"},
      {"5 skips exactly one byte", Esc(1, 4) + Esc(3, 5, Text("AB")) + kZ,
       "property 8 4 1 0, property 8 4 0 0, char 66, char 90"},
      {"5 twice closes once", Esc(1, 4) + Esc(1, 5) + Esc(1, 5) + kZ,
       "property 8 4 1 0, property 8 4 0 0, char 90"},
      {"4 survives a paragraph", Esc(1, 4) + Bytes{13, 65} + Esc(1, 5),
       "property 8 4 1 0, break 1 0, char 65, property 8 4 0 0"},
  });
}

TEST(Escapes, Code4StaysOpenIntoTheNextChunk) {
  Session s(Doc().FormatRecord().Record(Esc(1, 4) + Bytes{13}).Record(Text("A")));
  ASSERT_EQ(s.Open(), WM_OK);
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  // Empties the recorder so that the second read is judged alone. Its chunk opens attribute 4
  // again ahead of spacing and indent, because the flag was kept in the saved state.
  s.recorder.Take();
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), "property 8 4 1 0, " + kPlainStart + ", char 65, break 2 0");
}

// The first parameter n, not L, sets the skip: n - 1 bytes after the character, so n 3 drops X and
// Y, and n 0 counts like 1. The attribute closes at once, before Z.
TEST(Escapes, Code6FramesOneCharacterWithAttribute12) {
  const std::string framed = "property 8 12 1 0, char 65, property 8 12 0 0, char 90";
  RunCases({
      {"n 1 skips nothing", Esc(2, 6, {1, 65}) + kZ, framed},
      {"n 3 skips two", Esc(4, 6, {3, 65, 'X', 'Y'}) + kZ, framed},
      {"n 0 skips nothing", Esc(2, 6, {0, 65}) + kZ, framed},
      {"L is not consulted", Esc(9, 6, {1, 65}) + kZ, framed},
  });
}

// In the flag byte 0x40 opens attribute 2 and 0x20 attribute 3; 0x9F holds all the other bits and
// opens neither. The attributes are not closed by the escape itself but by the next character from
// the plain content, so they stay open across specials and characters that come from escapes.
TEST(Escapes, Code7OpensAttributesForOneCharacter) {
  RunCases({
      {"both bits", Esc(3, 7, {0x60, 120}) + Bytes{121},
       "property 8 2 1 0, property 8 3 1 0, char 120, property 8 2 0 0, property 8 3 0 0, "
       "char 121"},
      {"bit 0x40", Esc(3, 7, {0x40, 120}) + Bytes{121},
       "property 8 2 1 0, char 120, property 8 2 0 0, char 121"},
      {"bit 0x20", Esc(3, 7, {0x20, 120}) + Bytes{121},
       "property 8 3 1 0, char 120, property 8 3 0 0, char 121"},
      {"other bits", Esc(3, 7, {0x9F, 120}) + Bytes{121}, "char 120, char 121"},
      {"L is not consulted", Esc(0, 7, {0x40, 120}) + Bytes{121},
       "property 8 2 1 0, char 120, property 8 2 0 0, char 121"},
      {"already open: no second open", Esc(3, 7, {0x40, 'x'}) + Esc(3, 7, {0x60, 'y'}) + kZ,
       "property 8 2 1 0, char 120, property 8 3 1 0, char 121, property 8 2 0 0, "
       "property 8 3 0 0, char 90"},
      {"escape characters do not close",
       Esc(3, 7, {0x60, 'x'}) + Esc(2, 16, {'y'}) + Esc(3, 8, {7, 'w'}) + Bytes{9} + kZ,
       "property 8 2 1 0, property 8 3 1 0, char 120, char 121, char 119, special 1, "
       "property 8 2 0 0, property 8 3 0 0, char 90"},
  });
}

TEST(Escapes, Code7LeftOpenAtABreakReopensInTheNextChunk) {
  Session s(Doc().FormatRecord().Record(Esc(3, 7, {0x60, 'x'}) + Bytes{13}).Record(Text("y")));
  ASSERT_EQ(s.Open(), WM_OK);
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  // The break closes nothing: both flags are still set, so the next chunk opens the attributes
  // again and its first plain character, y, closes them.
  EXPECT_EQ(s.State().saved.attr2Open, 1);
  EXPECT_EQ(s.State().saved.attr3Open, 1);
  s.recorder.Take();
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), "property 8 2 1 0, property 8 3 1 0, " + kPlainStart +
                                     ", property 8 2 0 0, property 8 3 0 0, char 121, break 2 0");
}

// The first parameter p picks the attribute: up to 6 is lowered (11), 7 is neither, 8 and above is
// raised (10). The run has L - 2 characters, three for L 5; with L 2, 1 or 0 it is empty, but the
// attribute is still opened and closed.
TEST(Escapes, Code8RunUnderAPositionAttribute) {
  RunCases({
      {"p 3 lowered", Esc(5, 8, {3, 'A', 'B', 'C'}) + kZ,
       "property 8 11 1 0, char 65, char 66, char 67, property 8 11 0 0, char 90"},
      {"p 0 lowered", Esc(3, 8, {0, 'A'}) + kZ,
       "property 8 11 1 0, char 65, property 8 11 0 0, char 90"},
      {"p 6 lowered", Esc(3, 8, {6, 'A'}) + kZ,
       "property 8 11 1 0, char 65, property 8 11 0 0, char 90"},
      {"p 7 neither", Esc(4, 8, {7, 'A', 'B'}) + kZ, "char 65, char 66, char 90"},
      {"p 8 raised", Esc(3, 8, {8, 'A'}) + kZ,
       "property 8 10 1 0, char 65, property 8 10 0 0, char 90"},
      {"p 9 raised", Esc(3, 8, {9, 'A'}) + kZ,
       "property 8 10 1 0, char 65, property 8 10 0 0, char 90"},
      {"p 255 raised", Esc(3, 8, {255, 'A'}) + kZ,
       "property 8 10 1 0, char 65, property 8 10 0 0, char 90"},
      {"L 2: no character", Esc(2, 8, {3}) + kZ, "property 8 11 1 0, property 8 11 0 0, char 90"},
      {"L 1: no character", Esc(1, 8, {3}) + kZ, "property 8 11 1 0, property 8 11 0 0, char 90"},
      {"L 0: no character", Esc(0, 8, {9}) + kZ, "property 8 10 1 0, property 8 10 0 0, char 90"},
      {"flags cleared after each run", Esc(3, 8, {9, 'A'}) + Esc(3, 8, {9, 'B'}),
       "property 8 10 1 0, char 65, property 8 10 0 0, property 8 10 1 0, char 66, "
       "property 8 10 0 0"},
  });
}

TEST(Escapes, Code8FlagsAreClearWhenItEnds) {
  // A flag preset in the state (as a restored state may hold) changes which
  // attribute is opened and which closed; both end cleared.
  Session s(Doc().FormatRecord().Record(Esc(3, 8, {9, 'A'}) + Bytes{13}));
  ASSERT_EQ(s.Open(), WM_OK);
  s.State().saved.attr11Open = 1;
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), "property 8 11 1 0, " + kPlainStart +
                                     ", property 8 10 1 0, char 65, property 8 11 0 0, break 1 0");
  EXPECT_EQ(s.State().saved.attr10Open, 0);
  EXPECT_EQ(s.State().saved.attr11Open, 0);
}

// The two bytes are a signed 16-bit number, high byte first: 0x012C is 256 + 44 = 300, and 0xFED4
// is 65236 - 65536 = -300. 0x8000 is the edge case, since 32768 does not fit in a signed 16-bit
// value once the sign is taken off.
TEST(Escapes, Code10NumberInsert) {
  struct Number {
    uint8_t hi, lo;
    const char *text;
  } numbers[] = {
      {0x01, 0x2C, "300"},   {0x00, 0x00, "0"},      {0x7F, 0xFF, "32767"}, {0x00, 0x07, "7"},
      {0x27, 0x10, "10000"}, {0xFF, 0xF6, "-10"},    {0xFF, 0xFF, "-1"},    {0x80, 0x00, "-32768"},
      {0xFE, 0xD4, "-300"},  {0x80, 0x01, "-32767"},
  };
  for (const Number &n : numbers) {
    SCOPED_TRACE(n.text);
    std::string expected;
    // The number arrives as one event for each digit or sign, so -10 becomes char 45, char 49,
    // char 48.
    for (const char *p = n.text; *p; ++p) expected += "char " + std::to_string(*p) + ", ";
    EXPECT_EQ(Body(Esc(3, 10, {n.hi, n.lo}) + kZ), expected + "char 90");
  }
  // Code and number take three bytes of L, so L - 3 are skipped: three for L 6. An L below 3 skips
  // nothing, though both number bytes are still read.
  RunCases({
      {"L 6 skips three after the number", Esc(6, 10, {0x01, 0x2C, 'X', 'Y', 'W'}) + kZ,
       "char 51, char 48, char 48, char 90"},
      {"L 4 skips one", Esc(4, 10, {0x00, 0x05, 'X'}) + kZ, "char 53, char 90"},
      {"L 2 skips none", Esc(2, 10, {0x00, 0x05}) + kZ, "char 53, char 90"},
      {"L 0 skips none", Esc(0, 10, {0x00, 0x05}) + kZ, "char 53, char 90"},
  });
}

// The 4 and 13 in the first record are discarded with the rest and report nothing. In the second
// record the first 4 uses up the armed break, so the 4 after it is silent.
TEST(Escapes, Code11ArmsPageBreakAndDiscardsTheRestOfItsRecord) {
  EXPECT_EQ(Body(Doc()
                     .FormatRecord()
                     .Record(Text("A") + Esc(3, 11, Text("BC")) + Text("D") + Bytes{4, 13})
                     .Record(Text("E") + Bytes{4, 4})),
            "char 65, char 69, break 1 0");
}

// With nothing left to discard, the next record must be kept whole: its leading 4 gives the break
// before E.
TEST(Escapes, Code11AsTheLastContentOfItsRecordReadsNothingMore) {
  EXPECT_EQ(Body(Doc().FormatRecord().Record(Text("A") + Esc(1, 11)).Record(Bytes{4} + Text("E"))),
            "char 65, break 1 0, char 69");
}

// Two parameter bytes are always skipped, even with L 9. A region is open or not, never nested, so
// two begins need one end, which is reported after the paragraph break.
TEST(Escapes, Code14BeginsARegion) {
  RunCases({
      {"skips two, L not consulted", Esc(9, 14, Text("AB")) + kZ, "property 12 3 0 0, char 90"},
      {"two begins, one end", Esc(1, 14, {0, 0}) + Esc(1, 14, {0, 0}) + Bytes{13},
       "property 12 3 0 0, property 12 3 0 0, break 1 0, property 12 1 0 0"},
  });
}

// The first parameter is passed over and the second, t, gives (t + 1) * 144: 4 makes 720. The
// largest, 255, makes 36864, which must not wrap to a negative 16-bit number. The paragraph break
// sets the indent back to 0.
TEST(Escapes, Code15SetsTheIndent) {
  RunCases({
      {"t 4", Esc(1, 15, {'A', 4}) + kZ, "property 13 720 0 0, char 90"},
      {"t 0", Esc(1, 15, {'A', 0}) + kZ, "property 13 144 0 0, char 90"},
      {"t 255", Esc(9, 15, {'A', 255}) + kZ, "property 13 36864 0 0, char 90"},
      {"reset at the paragraph break", Esc(1, 15, {0, 1}) + Bytes{13} + kZ,
       "property 13 288 0 0, break 1 0, property 13 0 0 0, char 90"},
  });
}

// The byte goes out as a character whatever its value: 13 gives char 13 here and no paragraph
// break.
TEST(Escapes, Code16EmitsOneCharacter) {
  RunCases({
      {"L not consulted", Esc(9, 16, Text("A")) + Text("B"), "char 65, char 66"},
      {"control byte as character", Esc(2, 16, {13}) + kZ, "char 13, char 90"},
  });
}

// L sets no limit for these codes: C lies beyond the L 3 bytes, yet it is dropped together with A
// and B.
TEST(Escapes, SkipRestCodesDiscardTheRestOfTheRecord) {
  for (int code : {17, 19, 25, 27}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(
        Body(Doc().FormatRecord().Record(Esc(3, code, Text("AB")) + Text("C")).Record(Text("D"))),
        "char 68");
    // With the code byte last in its record the trailer is already gone and
    // nothing more is read.
    EXPECT_EQ(Body(Doc().FormatRecord().Record(Text("A") + Esc(3, code)).Record(Text("D"))),
              "char 65, char 68");
  }
}

// A read past the end gives -1, which is emitted as char 65535, and the handlers reckon with it
// like any value. For code 7 it has both flag bits set; for code 8 it is below 7, so the run is
// lowered, with L - 2 = 2 characters; for code 15 the indent is (-1 + 1) * 144 = 0. Code 10 with
// only its high byte 1 gives 256 - 1 = 255.
TEST(Escapes, EscapeHeaderOrParametersCutOffByTheEndOfTheInput) {
  struct Cut {
    const char *name;
    Bytes content;
    const char *events;
  } cuts[] = {
      {"after 27", Text("A") + Bytes{27}, "char 65"},
      {"after L", Text("A") + Bytes{27, 3}, "char 65"},
      {"3 skips into the end", {27, 9, 3}, "special 4"},
      {"4 with L 1", {27, 1, 4}, "property 8 4 1 0"},
      {"6", {27, 3, 6}, "property 8 12 1 0, char 65535, property 8 12 0 0"},
      {"7: both flag bits", {27, 3, 7}, "property 8 2 1 0, property 8 3 1 0, char 65535"},
      {"8: p counts as 6 or less",
       {27, 4, 8},
       "property 8 11 1 0, char 65535, char 65535, property 8 11 0 0"},
      {"10: lo only", {27, 3, 10, 0x01}, "char 50, char 53, char 53"},       // 256 - 1
      {"10: hi and lo", {27, 3, 10}, "char 45, char 50, char 53, char 55"},  // -256 - 1
      {"11", {27, 3, 11}, ""},
      {"14", {27, 3, 14}, "property 12 3 0 0"},
      {"15: indent 0", {27, 3, 15}, "property 13 0 0 0"},
      {"16", {27, 3, 16}, "char 65535"},
      {"17", {27, 3, 17}, ""},
      {"default", {27, 9, 20}, ""},
  };
  for (const Cut &c : cuts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(Truncated(c.content)), c.events);
  }
}
