// Record framing: the 2-byte length header, the content, the 2-byte trailer
// dropped with the last content byte, and escapes that run into the end of
// their record.  Each case is decoded in one VwStreamRead without an open;
// every event carries the record count (recordLeft) at the moment of the
// call, after the byte it reports was taken.
#include <gtest/gtest.h>

#include <string>

#include "test_host.h"

using namespace wmtest;

namespace {

// "char 65 @4, ..., break 2 0 @0", without the two chunk-start events.
std::string Trace(const Bytes &bytes) {
  Session s(bytes);
  std::vector<std::string> trace;
  s.recorder.onEvent = [&](const std::string &event) {
    trace.push_back(event + " @" + std::to_string(s.State().recordLeft));
  };
  EXPECT_EQ(s.Read(), WM_OK);
  EXPECT_GE(trace.size(), 2u);
  if (trace.size() < 2) return "";
  EXPECT_EQ(trace[0].rfind("spacing ", 0), 0u) << trace[0];
  EXPECT_EQ(trace[1].rfind("property 13 ", 0), 0u) << trace[1];
  std::string text;
  for (size_t i = 2; i < trace.size(); ++i) text += (i > 2 ? ", " : "") + trace[i];
  return text;
}

const Bytes kTrailer{0xEE, 0xEE};
// A well-formed record holding the single character 'D', to show where the
// next record header was found.
const Bytes kNextRecord = Bytes{0x00, 0x05, 'D'} + kTrailer;

}  // namespace

TEST(RecordFraming, LengthCountsHeaderContentAndTrailer) {
  struct Case {
    const char *name;
    Bytes bytes;
    std::string trace;
  } cases[] = {
      {"00 07: three content bytes, the trailer dropped with the third",
       Bytes{0x00, 0x07, 'A', 'B', 'C'} + kTrailer + kNextRecord,
       "char 65 @4, char 66 @3, char 67 @0, char 68 @0, break 2 0 @0"},
      {"00 06: two content bytes", Bytes{0x00, 0x06, 'X', 'Y'} + kTrailer + kNextRecord,
       "char 88 @3, char 89 @0, char 68 @0, break 2 0 @0"},
      {"a high byte of 5 or less counts", Bytes{0x00, 0x05, 'X'} + kTrailer + kNextRecord,
       "char 88 @0, char 68 @0, break 2 0 @0"},
      {"high byte 6 counts as 0", Bytes{0x06, 0x06, 'X', 'Y'} + kTrailer + kNextRecord,
       "char 88 @3, char 89 @0, char 68 @0, break 2 0 @0"},
      {"high byte 7 counts as 0", Bytes{0x07, 0x05, 'X'} + kTrailer + kNextRecord,
       "char 88 @0, char 68 @0, break 2 0 @0"},
      {"high byte 255 counts as 0", Bytes{0xFF, 0x05, 'X'} + kTrailer + kNextRecord,
       "char 88 @0, char 68 @0, break 2 0 @0"},
      {"empty file", Bytes{}, "break 2 0 @0"},
  };
  for (const Case &c : cases) EXPECT_EQ(Trace(c.bytes), c.trace) << c.name;
}

TEST(RecordFraming, HighByteOneGivesTwoHundredFiftyTwoContentBytes) {
  const Bytes record = Bytes{0x01, 0x00} + Bytes(252, 'a') + kTrailer + kNextRecord;
  Session s(record);
  std::vector<int> counts;
  s.recorder.onEvent = [&](const std::string &event) {
    if (event.rfind("char ", 0) == 0) counts.push_back(s.State().recordLeft);
  };
  s.Read();
  EXPECT_EQ(s.recorder.Text(), std::string(252, 'a') + "D");
  ASSERT_EQ(counts.size(), 253u);
  EXPECT_EQ(counts.front(), 253);  // 254 after the header, one byte taken
  EXPECT_EQ(counts[250], 3);
  EXPECT_EQ(counts[251], 0);  // the 252nd byte took the trailer with it
}

// A length below 5 still yields one content byte and a trailer: five bytes.
TEST(RecordFraming, ShortLengthsYieldOneContentByte) {
  for (int length : {0, 1, 2, 3, 4, 5}) {
    EXPECT_EQ(Trace(Bytes{0x00, static_cast<uint8_t>(length), 'Q'} + kTrailer + kNextRecord),
              "char 81 @0, char 68 @0, break 2 0 @0")
        << "length " << length;
  }
}

// The length byte L is the record's last content byte: the trailer goes
// with it, the code byte is read with no record open and takes the next two
// bytes with it, and the record after them is found.
TEST(RecordFraming, EscapeRunningIntoTheEndOfItsRecord) {
  const Bytes escape4 = Bytes{0x00, 0x07, 'A', 27, 1} + kTrailer + Bytes{4, 0xEE, 0xEE};
  EXPECT_EQ(Trace(escape4 + kNextRecord),
            "char 65 @4, property 8 4 1 0 @0, char 68 @0, break 2 0 @0");
  // The same escape wholly inside its record, for comparison.
  EXPECT_EQ(Trace(Bytes{0x00, 0x08, 'A', 27, 1, 4} + kTrailer + kNextRecord),
            "char 65 @5, property 8 4 1 0 @0, char 68 @0, break 2 0 @0");
}

TEST(RecordFraming, InputEndingInsideAnEscapeHeader) {
  // Right after the 27: no length, no code; nothing is emitted for the escape.
  EXPECT_EQ(Trace(Bytes{0x00, 0x07, 'A', 27}), "char 65 @4, break 2 0 @0");
  // After the length byte: the code reads as 65535, which has no handler.
  EXPECT_EQ(Trace(Bytes{0x00, 0x08, 'A', 27, 1}), "char 65 @5, break 2 0 @0");
}

// A content byte whose trailer is cut off by the end of the input is still
// delivered, the record counts as finished, and the end follows.
TEST(RecordFraming, ContentByteBeforeACutOffTrailerIsDelivered) {
  EXPECT_EQ(Trace(Bytes{0x00, 0x06, 'A', 'B', 0xEE}), "char 65 @3, char 66 @0, break 2 0 @0");
  EXPECT_EQ(Trace(Bytes{0x00, 0x06, 'A', 'B'}), "char 65 @3, char 66 @0, break 2 0 @0");
  EXPECT_EQ(Trace(Bytes{0x00, 0x05, 'A'}), "char 65 @0, break 2 0 @0");
}

// A header cut off after its first byte leaves the high part counted.
TEST(RecordFraming, HeaderCutOffAfterItsFirstByte) {
  const Bytes first = Bytes{0x00, 0x05, 'A'} + kTrailer;
  EXPECT_EQ(Trace(first + Bytes{0x03}), "char 65 @0, break 2 0 @768");
  EXPECT_EQ(Trace(first + Bytes{0x07}), "char 65 @0, break 2 0 @0");
}
