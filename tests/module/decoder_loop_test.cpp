// The content decoding loop: what a chunk begins with, how each token
// reaches the host, the line reset, the paragraph and page breaks in their
// orders, chunked reading and the end of the document.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "decode_helpers.h"
#include "wordmarc_format.h"

using namespace wmtest;
using namespace wmformat;

namespace {

const Bytes kCr{kParagraphByte};

// A region begins, then the indent of t + 1 columns.
Bytes RegionAndIndent(int t) {
  return Esc(1, kEscBeginRegion, {0, 0}) + Esc(1, kEscIndent, {0, static_cast<uint8_t>(t)});
}

}  // namespace

// ---- chunk start ----------------------------------------------------------

TEST(ChunkStart, ReopensAttributesInFixedOrderThenSpacingAndIndent) {
  Session s(Doc().FormatRecord().Record(Text("A") + kCr));
  ASSERT_EQ(s.Open(), WM_OK);
  WmSavedState &st = s.State().saved;
  st.attr2Open = st.attr3Open = st.attr4Open = st.attr10Open = st.attr11Open = 1;
  st.spacingHalfLines = 3;
  st.indentTwips = 288;
  EXPECT_EQ(s.Read(), WM_OK);
  EXPECT_EQ(s.recorder.Joined(),
            "property 8 2 1 0, property 8 4 1 0, property 8 11 1 0, property 8 10 1 0, "
            "property 8 3 1 0, spacing 3 360 0 0, property 13 288 0 0, "
            "property 8 2 0 0, property 8 3 0 0, char 65, break 1 0, property 13 0 0 0, "
            "break 2 0");
  // Re-opening leaves the flags set; only the character path closed 2 and 3.
  EXPECT_EQ(st.attr4Open, 1);
  EXPECT_EQ(st.attr10Open, 1);
  EXPECT_EQ(st.attr11Open, 1);
  EXPECT_EQ(st.attr2Open, 0);
  EXPECT_EQ(st.attr3Open, 0);
}

TEST(ChunkStart, SingleAttributeAndLargeSpacing) {
  Session s(Doc().FormatRecord());
  ASSERT_EQ(s.Open(), WM_OK);
  s.State().saved.attr4Open = 1;
  s.State().saved.spacingHalfLines = 510;
  s.Read();
  EXPECT_EQ(s.recorder.Joined(),
            "property 8 4 1 0, spacing 3 61200 0 0, property 13 0 0 0, break 2 0");
}

TEST(ChunkStart, WithoutTabTableClearsColumnsAlignmentAndDecimalBits) {
  // A byte 8 right at the start shows the clearing: bit 0 is new again, and
  // the 100 zeroed columns give 100 stops at position 0, stop 0 aligned on
  // the cleared character 0.
  Session s(Doc().FormatRecord().Record(Bytes{8, 13}));
  ASSERT_EQ(s.Open(), WM_OK);
  wm::DecoderState &st = s.State();
  st.saved.alignChars[0] = '.';
  st.saved.alignChars[7] = ',';
  st.saved.decimalTabBits[0] = 0xFF;
  st.saved.decimalTabBits[12] = 0x0F;
  st.tabColumns[0] = 5;
  st.tabColumns[99] = -1;
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  std::vector<std::string> stops{Stop(SO_TAB_ALIGNED, 0, 0)};
  for (int i = 1; i < kMaxTabStops; ++i) stops.push_back(Stop(SO_TAB_PLAIN, 0, 0));
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", " + TabSet(stops) + ", special 1, break 1 0");
  for (int i = 0; i < kMaxTabStops; ++i) {
    EXPECT_EQ(st.tabColumns[i], 0) << i;
    EXPECT_EQ(st.saved.alignChars[i], 0) << i;
  }
  EXPECT_EQ(st.saved.decimalTabBits[0], 1);  // only the bit the look-ahead just set
  for (int i = 1; i < kDecimalTabBytes; ++i) EXPECT_EQ(st.saved.decimalTabBits[i], 0) << i;
}

// ---- tokens ---------------------------------------------------------------

TEST(Tokens, EachByteValueTakesItsPath) {
  struct Case {
    Bytes bytes;
    const char *events;
  } cases[] = {
      {{0}, ""},
      {{1}, "char 1, "},
      {{2}, "char 2, "},
      {{3}, "char 3, "},
      {{4}, ""},  // page break only while armed
      {{5}, "special 7, "},
      {{6}, "special 6, "},
      {{7}, "special 3, "},
      {{9}, "special 1, "},
      {{10}, "char 10, "},
      {{11}, ""},
      {{12}, "char 12, "},
      {{14}, "char 14, "},
      {{26}, "char 26, "},
      {{28}, "char 28, "},
      {{65}, "char 65, "},
      {{255}, "char 255, "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bytes[0]));
    EXPECT_EQ(Body(c.bytes + Text("Z")), std::string(c.events) + "char 90");
  }
}

TEST(Tokens, CharacterPathClosesOpenAttributesBeforeTheCharacter) {
  // Escape 7 opens attributes 2 and 3 for its character; control byte 1,
  // like any byte of the character path, closes them before it is emitted,
  // while specials pass by without closing anything.
  EXPECT_EQ(Body(Esc(3, 7, {0x60, 'x'}) + Bytes{9, 5, 1, 2}),
            "property 8 2 1 0, property 8 3 1 0, char 120, special 1, special 7, "
            "property 8 2 0 0, property 8 3 0 0, char 1, char 2");
}

TEST(Tokens, LineResetOnlyWhenTheTokenEndsItsRecord) {
  // tabCount is preset to 5; the first paragraph break is answered 1, so
  // tabCount is seen as the token before it left it.
  struct Case {
    const char *name;
    Bytes token;
    bool resets;
  } cases[] = {
      {"character", Text("A"), true},
      {"control 1", {1}, true},
      {"byte 5", {5}, true},
      {"byte 6", {6}, true},
      {"byte 7", {7}, true},
      {"byte 9", {9}, true},
      {"byte 11", {11}, true},
      {"escape 7", Esc(3, 7, {0, 'x'}), true},
      {"byte 0", {0}, false},
      {"unarmed byte 4", {4}, false},
      {"escape 16", Esc(2, 16, {'x'}), false},
      {"escape 6", Esc(2, 6, {1, 'x'}), false},
      {"escape 8", Esc(3, 8, {3, 'x'}), false},
      {"escape 10", Esc(3, 10, {0, 7}), false},
      {"escape 4", Esc(1, 4), false},
      {"escape 12", Esc(1, 12), false},
      {"escape 29", Esc(1, 29), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (bool endsRecord : {false, true}) {
      Doc doc = Doc().FormatRecord();
      if (endsRecord)
        doc.Record(c.token).Record(kCr);
      else
        doc.Record(c.token + kCr);
      Session s(doc);
      ASSERT_EQ(s.Open(), WM_OK);
      s.State().saved.tabCount = 5;
      s.recorder.breakAnswers = {SO_BREAK_STOP};
      s.Read();
      ASSERT_EQ(s.recorder.events.back(), "break 1 0");
      EXPECT_EQ(s.State().saved.tabCount, endsRecord && c.resets ? 0 : 5)
          << (endsRecord ? "ending its record" : "inside its record");
    }
  }
}

// ---- paragraph break ------------------------------------------------------

TEST(ParagraphBreak, ReportsBreakThenRegionEndThenIndentReset) {
  EXPECT_EQ(Body(Doc().FormatRecord().Record(RegionAndIndent(1) + Text("A") + kCr).Record(kCr)),
            "property 12 3 0 0, property 13 288 0 0, char 65, break 1 0, property 12 1 0 0, "
            "property 13 0 0 0, break 1 0");
}

TEST(ParagraphBreak, PlainParagraphAndTabCountAfterwards) {
  Session s(Doc().FormatRecord().Record(Bytes{65, 66, 13}).Record(Text("C")));
  ASSERT_EQ(s.Open(), WM_OK);
  s.State().saved.tabCount = 7;
  s.recorder.breakAnswers = {SO_BREAK_GO_ON, SO_BREAK_STOP};
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", char 65, char 66, break 1 0, char 67, break 2 0");
  EXPECT_EQ(s.State().saved.tabCount, 0);
}

TEST(ParagraphBreak, HostStoppingThereKeepsIndentForTheNextChunk) {
  Session s(
      Doc().FormatRecord().Record(RegionAndIndent(1) + Text("A") + kCr).Record(Text("B") + kCr));
  ASSERT_EQ(s.Open(), WM_OK);
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  EXPECT_EQ(s.recorder.Joined(),
            kPlainStart + ", property 12 3 0 0, property 13 288 0 0, char 65, break 1 0");
  EXPECT_EQ(s.State().saved.indentTwips, 288);
  s.recorder.Take();
  s.recorder.breakAnswers = {SO_BREAK_GO_ON};
  s.Read();
  // The region did not survive the return; the indent did.
  EXPECT_EQ(s.recorder.Joined(),
            "spacing 3 240 0 0, property 13 288 0 0, char 66, break 1 0, property 13 0 0 0, "
            "break 2 0");
}

// ---- page break -----------------------------------------------------------

TEST(PageBreak, RegionEndAndIndentResetComeBeforeTheBreak) {
  const Doc doc = Doc()
                      .FormatRecord()
                      .Record(Esc(1, 11) + Text("AB") + Bytes{4})
                      .Record(RegionAndIndent(1) + Bytes{4} + Text("C") + Bytes{4} + kCr);
  // Escape 11 discards the rest of its record (the A, B and 4 there); the
  // second 4 finds the page break disarmed, and the 13 no region open.
  EXPECT_EQ(Body(doc),
            "property 12 3 0 0, property 13 288 0 0, property 12 1 0 0, property 13 0 0 0, "
            "break 1 0, char 67, break 1 0");
}

TEST(PageBreak, PlainPageBreakIsJustTheBreak) {
  EXPECT_EQ(Body(Doc().FormatRecord().Record(Esc(1, 11)).Record(Text("A") + Bytes{4} + Text("B"))),
            "char 65, break 1 0, char 66");
}

TEST(PageBreak, HostStoppingThereFindsStateAlreadyReset) {
  Session s(Doc()
                .FormatRecord()
                .Record(Esc(1, 11))
                .Record(RegionAndIndent(2) + Bytes{4})
                .Record(Text("D") + kCr));
  ASSERT_EQ(s.Open(), WM_OK);
  s.State().saved.tabCount = 5;
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart +
                                     ", property 12 3 0 0, property 13 432 0 0, "
                                     "property 12 1 0 0, property 13 0 0 0, break 1 0");
  EXPECT_EQ(s.State().saved.pageBreakArmed, 0);
  EXPECT_EQ(s.State().saved.indentTwips, 0);
  // The 4 ended its record, but a page break applies no line reset.
  EXPECT_EQ(s.State().saved.tabCount, 5);
  s.recorder.Take();
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", char 68, break 1 0, break 2 0");
}

// ---- chunked reading ------------------------------------------------------

TEST(Chunks, EachCallStartsAfterTheTrailerOfTheRecordItStoppedIn) {
  const Doc doc = Doc().FormatRecord().Record(Text("AB") + kCr).Record(Text("C") + kCr);
  Session s(doc);
  ASSERT_EQ(s.Open(), WM_OK);
  s.recorder.StopAtEveryBreak();
  EXPECT_EQ(s.Read(), WM_OK);
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", char 65, char 66, break 1 0");
  EXPECT_EQ(s.Tell(), 9 + 7);
  s.recorder.Take();
  EXPECT_EQ(s.Read(), WM_OK);
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", char 67, break 1 0");
  EXPECT_EQ(s.Tell(), static_cast<int32_t>(doc.size()));
  s.recorder.Take();
  EXPECT_EQ(s.Read(), WM_OK);
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", break 2 0");
}

TEST(Chunks, StopInsideARecordMakesTheNextTwoBytesAHeader) {
  // After the 13 the bytes 0, 5 are read as the header of a one-byte record
  // holding Z; its "trailer" is the real trailer of the record.
  Session s(Doc().FormatRecord().Record(Text("A") + Bytes{13, 0, 5} + Text("Z")).Record(Text("Q")));
  ASSERT_EQ(s.Open(), WM_OK);
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  EXPECT_EQ(s.Tell(), 9 + 2 + 2);
  s.recorder.Take();
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", char 90, char 81, break 2 0");
}

// ---- routines that call back into the module ------------------------------

// The routine called for the C of ABCDE, in the middle of a run of plain
// characters, calls back into the module once.  The decoding goes on from
// where the routine left the stream, the state and the routines, as it would
// one token at a time.
TEST(CallsBack, DecodingGoesOnFromWhatTheRoutineLeft) {
  struct Case {
    const char *what;
    std::function<void(Session &)> call;
    std::string after;  // the events after char 67
  };
  const auto getData = [](Session &s) {
    std::vector<uint8_t> saved(WM_SAVED_STATE_SIZE);
    VwGetData(saved.data(), s.proc);
    return saved;
  };
  const Case cases[] = {
      {"seeks to where the stream stands", [](Session &s) { s.Seek(s.Tell()); },
       "char 68, char 69, break 1 0"},
      // The record count goes on from where it stood: the 13 and one trailer
      // byte are taken for the trailer, and the other begins a header that
      // the end of the input cuts off.
      {"seeks back over its character", [](Session &s) { s.Seek(s.Tell() - 1); },
       "char 67, char 68, char 69"},
      {"gets and sets the saved state unchanged",
       [&](Session &s) { VwSetData(getData(s).data(), s.proc); }, "char 68, char 69, break 1 0"},
      {"reopens attribute 2 through the saved state",
       [&](Session &s) {
         std::vector<uint8_t> saved = getData(s);
         saved[offsetof(WmSavedState, attr2Open)] = 1;
         VwSetData(saved.data(), s.proc);
       },
       "property 8 2 0 0, char 68, char 69, break 1 0"},
      {"registers the no-op as the character routine",
       [](Session &s) { VwSetSoRtn(SO_EMIT_CHAR, nullptr, s.proc); }, "break 1 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Session s(Doc().FormatRecord().Record(Text("ABCDE") + kCr));
    ASSERT_EQ(s.Open(), WM_OK);
    bool called = false;
    s.recorder.onEvent = [&](const std::string &event) {
      if (event != "char 67" || called) return;
      called = true;
      c.call(s);
    };
    s.Read();
    EXPECT_EQ(s.recorder.Joined(),
              kPlainStart + ", char 65, char 66, char 67, " + c.after + ", break 2 0");
  }
}

// Another block reads a chunk of the same stream from inside the routine for
// the C: a record framed inside the first one, X and Y.  The first block goes
// on after that record with its own record count, which still counts the
// bytes the other block read: D, E, the 13, then the trailer as characters.
TEST(CallsBack, AChunkReadFromInsideARoutineMovesTheStream) {
  const Bytes inner = Bytes{' ', 7} + Text("XY") + kCr + Text("..");
  Session s(Doc().FormatRecord().Record(Text("ABC") + inner + Text("DE") + kCr));
  ASSERT_EQ(s.Open(), WM_OK);
  ProcBlock *other = VwAllocProc();
  // A host of its own for the other block, so that its calls are kept apart.
  Session otherHost;
  otherHost.RegisterOn(other);
  Recorder &otherRecorder = otherHost.recorder;
  otherRecorder.StopAtEveryBreak();
  s.recorder.onEvent = [&](const std::string &event) {
    if (event == "char 67") VwStreamRead(s.stream, other);
  };
  s.Read();
  VwFreeProc(other);
  // Never opened, the other block reports spacing 0.
  EXPECT_EQ(otherRecorder.Joined(),
            "spacing 3 0 0 0, property 13 0 0 0, char 88, char 89, break 1 0");
  EXPECT_EQ(s.recorder.Joined(), kPlainStart +
                                     ", char 65, char 66, char 67, char 68, char 69, break 1 0, "
                                     "char 238, char 238, break 2 0");
}

// ---- end of the document --------------------------------------------------

TEST(EndOfDocument, EmptyDocumentReportsChunkStartThenEnd) {
  Session s{Bytes{}};
  EXPECT_EQ(s.Open(), WM_OPEN_NOT_A_DOCUMENT);
  EXPECT_EQ(s.Read(), WM_OK);
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", break 2 0");
}

TEST(EndOfDocument, ReturnsRightAfterTheEndBreakWhateverTheAnswer) {
  // Attribute 2 is open: a decoder that sent a character down the character
  // path after the end break would close it and emit SO_CHAR_PAST_END.
  for (uint16_t answer : {0, 2, 257, 65535}) {
    SCOPED_TRACE(answer);
    Session s(Doc().FormatRecord());
    ASSERT_EQ(s.Open(), WM_OK);
    s.State().saved.attr2Open = 1;
    s.recorder.stopAtEnd = false;
    s.recorder.defaultAnswer = answer;
    EXPECT_EQ(s.Read(), WM_OK);
    EXPECT_EQ(s.recorder.Joined(),
              "property 8 2 1 0, spacing 3 240 0 0, property 13 0 0 0, break 2 0");
    // Another call at the end does the same once more.
    s.recorder.Take();
    EXPECT_EQ(s.Read(), WM_OK);
    EXPECT_EQ(s.recorder.Joined(),
              "property 8 2 1 0, spacing 3 240 0 0, property 13 0 0 0, break 2 0");
  }
}

TEST(EndOfDocument, NullStreamMakesOnlyTheEndBreak) {
  for (bool stopAtEnd : {true, false}) {
    SCOPED_TRACE(stopAtEnd);
    Session s(Doc().FormatRecord(TabTable({1})));
    ASSERT_EQ(s.Open(), WM_OK);
    s.State().saved.attr4Open = 1;
    s.State().saved.tabTablePos = 8;
    s.State().saved.indentTwips = 144;
    s.recorder.stopAtEnd = stopAtEnd;
    EXPECT_EQ(VwStreamRead(nullptr, s.proc), WM_OK);
    EXPECT_EQ(s.recorder.Joined(), "break 2 0");
    EXPECT_EQ(s.WrongUserValues(), 0u);
  }
}
