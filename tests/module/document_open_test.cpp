// Document open: the FileInfo it fills, the state it resets, the scan for
// the format escape with the escapes it passes over, formatPos, the rewind,
// and the exported identity record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "decode_helpers.h"
#include "wordmarc_format.h"

using namespace wmtest;

namespace {

constexpr uint8_t kUntouched = 0xAB;

struct FileInfoBytes {
  uint8_t bytes[40];
  FileInfoBytes() { std::memset(bytes, kUntouched, sizeof bytes); }
  FileInfo *info() { return reinterpret_cast<FileInfo *>(bytes); }
};

// Exactly bytes 0-7 and 24-32 written, with the format identifier, the
// flags word and the name.
void ExpectFilledFileInfo(const FileInfoBytes &f) {
  const uint8_t head[8] = {0x78, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f.bytes[i], head[i]) << "byte " << i;
  for (int i = 8; i < 24; ++i) EXPECT_EQ(f.bytes[i], kUntouched) << "byte " << i;
  EXPECT_EQ(std::memcmp(f.bytes + 24, WM_FORMAT_NAME, sizeof WM_FORMAT_NAME), 0);
  for (int i = 33; i < 40; ++i) EXPECT_EQ(f.bytes[i], kUntouched) << "byte " << i;
}

// Every field of the state as open leaves it, formatPos and recordLeft aside.
void ExpectInitialState(const wm::DecoderState &st) {
  const WmSavedState &s = st.saved;
  EXPECT_EQ(s.tabTablePos, 0);
  EXPECT_EQ(s.attr2Open, 0);
  EXPECT_EQ(s.attr3Open, 0);
  EXPECT_EQ(s.attr4Open, 0);
  EXPECT_EQ(s.attr10Open, 0);
  EXPECT_EQ(s.attr11Open, 0);
  EXPECT_EQ(s.tabCount, 0);
  EXPECT_EQ(s.pageBreakArmed, 0);
  EXPECT_EQ(s.spacingHalfLines, wmformat::kDefaultSpacingHalfLines);
  EXPECT_EQ(s.leftMargin, 0);
  EXPECT_EQ(s.rightMargin, wmformat::kDefaultRightMargin);
  EXPECT_EQ(s.indentTwips, 0);
  for (uint8_t c : s.alignChars) EXPECT_EQ(c, 0);
  for (uint8_t bits : s.decimalTabBits) EXPECT_EQ(bits, 0);
  for (int32_t column : st.tabColumns) EXPECT_EQ(column, 0);
}

// Every field of the state set to something open must change.
void Scramble(wm::DecoderState &st) {
  WmSavedState &s = st.saved;
  s.formatPos = s.tabTablePos = 777;
  s.attr2Open = s.attr3Open = s.attr4Open = s.attr10Open = s.attr11Open = 1;
  s.tabCount = 42;
  s.pageBreakArmed = 1;
  s.spacingHalfLines = 9;
  s.leftMargin = s.rightMargin = s.indentTwips = 55;
  std::memset(s.alignChars, '.', sizeof s.alignChars);
  std::memset(s.decimalTabBits, 0xFF, sizeof s.decimalTabBits);
  for (int32_t &c : st.tabColumns) c = 31;
}

int32_t Open(Session &s, FileInfoBytes &info) {
  return VwStreamOpen(s.stream, 0, 0, info.info(), s.proc);
}

}  // namespace

TEST(DocumentOpen, FillsFileInfoAndResetsTheState) {
  struct Case {
    Doc doc;
    int32_t result;
  } cases[] = {{Doc().FormatRecord(TabTable({1})), WM_OK},
               {Doc().Record(Text("no format")), WM_OPEN_NOT_A_DOCUMENT}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.result);
    Session s(c.doc);
    Scramble(s.State());
    FileInfoBytes info;
    EXPECT_EQ(Open(s, info), c.result);
    ExpectFilledFileInfo(info);
    ExpectInitialState(s.State());
    EXPECT_EQ(s.recorder.events.size(), 0u) << "open reports nothing";
  }
}

TEST(DocumentOpen, FormatPositionAndWhatTheScanPassesOver) {
  struct Case {
    const char *name;
    Doc doc;
    int32_t formatPos;
  } cases[] = {
      {"first content of the first record", Doc().Record(Esc(0, 2) + Text("AB")), 0},
      {"after three characters", Doc().Record(Text("ABC") + Esc(3, 2, {0, 0})), 3},
      {"code byte last in its record: two more", Doc().Record(Text("ABC") + Bytes{27, 0, 2}), 5},
      {"control bytes and characters are passed over",
       Doc().Record(Bytes{13, 8, 4, 9}).Record(Text("x") + Esc(0, 2, {0, 0})), 9},
      {"inside the parameters of another escape it does not count",
       Doc().Record(Esc(4, 20, {27, 0, 2})).Record(Esc(0, 2, {0, 0})), 10},
      {"L - 1 parameter bytes are skipped whatever the code",
       Doc().Record(Esc(3, 6, {27, 0}) + Esc(2, 11, {2}) + Esc(0, 2, {0, 0})), 9},
      {"L 1 skips nothing", Doc().Record(Esc(1, 20) + Esc(0, 2, {0, 0})), 3},
      {"L 0 skips nothing", Doc().Record(Esc(0, 17) + Esc(0, 2, {0, 0})), 3},
      {"a record-skipping code only skips L - 1",
       Doc().Record(Esc(1, 11) + Text("A") + Esc(0, 2, {0, 0})), 4},
      {"in a later record", Doc().Record(Text("ABC")).Record(Text("D")).Record(Esc(0, 2, {0, 0})),
       12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Session s(c.doc);
    FileInfoBytes info;
    EXPECT_EQ(Open(s, info), WM_OK);
    EXPECT_EQ(s.State().saved.formatPos, c.formatPos);
    EXPECT_EQ(s.Tell(), 0);
  }
}

TEST(DocumentOpen, RecordLeftIsLeftAsTheScanLeftIt) {
  // Header 0 13: 11 bytes after it; 27, 0 and 2 take three.
  Session s(Doc().Record(Esc(0, 2, {0, 0}) + Bytes{5, 0, 0, 0}).Record(Text("A")));
  ASSERT_EQ(s.Open(), WM_OK);
  EXPECT_EQ(s.State().recordLeft, 8);
  // The first read starts with the record header at offset 0 all the same.
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", char 65, break 2 0");
}

TEST(DocumentOpen, DocumentsWithoutAFormatEscape) {
  struct Case {
    const char *name;
    Doc doc;
  } cases[] = {
      {"empty", Doc()},
      {"text and control bytes only", Doc().Record(Text("AB") + Bytes{13}).Record(Bytes{8, 9, 4})},
      {"format escape only among parameters", Doc().Record(Esc(4, 20, {27, 0, 2}))},
      {"escape header cut off", Doc().Raw({0, 20, 27, 0})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Session s(c.doc);
    FileInfoBytes info;
    EXPECT_EQ(Open(s, info), WM_OPEN_NOT_A_DOCUMENT);
    ExpectFilledFileInfo(info);
    EXPECT_EQ(s.recorder.events.size(), 0u);
    // Not rewound: the stream stays at the end of the input.
    EXPECT_EQ(s.Tell(), static_cast<int32_t>(c.doc.size()));
  }
}

TEST(DocumentOpen, SecondOpenAfterRefusalReadsNothingMore) {
  Session s(Doc().Record(Text("ABC")));
  ASSERT_EQ(s.Open(), WM_OPEN_NOT_A_DOCUMENT);
  const size_t logStart = s.file.log().size();
  s.State().saved.tabCount = 5;
  EXPECT_EQ(s.Open(), WM_OPEN_NOT_A_DOCUMENT);
  for (size_t i = logStart; i < s.file.log().size(); ++i) {
    if (s.file.log()[i].kind != WMH_FILE_READ) continue;
    EXPECT_EQ(s.file.log()[i].b, 0) << LogText(s.file, logStart);
  }
  EXPECT_EQ(s.State().saved.tabCount, 0);
}

TEST(DocumentOpen, OpenAgainScansFromWhereTheStreamStands) {
  // After the first chunk the stream stands at the third record, which
  // holds a second format escape; without one there the scan runs to the end.
  const Doc doc = Doc().FormatRecord().Record(Text("A") + Bytes{13}).Record(Text("B") + Esc(0, 2));
  Session s(doc);
  ASSERT_EQ(s.Open(), WM_OK);
  s.recorder.breakAnswers = {SO_BREAK_STOP};
  s.Read();
  ASSERT_EQ(s.Tell(), 15);
  EXPECT_EQ(s.Open(), WM_OK);
  EXPECT_EQ(s.State().saved.formatPos, 18);  // code byte last in its record
  EXPECT_EQ(s.Tell(), 0);

  Session t(Doc().FormatRecord().Record(Text("A") + Bytes{13}).Record(Text("B")));
  ASSERT_EQ(t.Open(), WM_OK);
  t.recorder.breakAnswers = {SO_BREAK_STOP};
  t.Read();
  EXPECT_EQ(t.Open(), WM_OPEN_NOT_A_DOCUMENT);
  EXPECT_EQ(t.Tell(), static_cast<int32_t>(t.file.size()));
}

TEST(DocumentOpen, RewindFromBeyondTheFirstBufferGoesToTheHost) {
  Doc doc;
  for (int i = 0; i < 300; ++i) doc.Record(Text("ABCDEFG") + Bytes{13});
  const int32_t formatAt = static_cast<int32_t>(doc.size());
  doc.FormatRecord().Record(Text("Z"));
  Session s(doc);
  ASSERT_EQ(s.Open(), WM_OK);
  EXPECT_EQ(s.State().saved.formatPos, formatAt);
  EXPECT_EQ(s.Tell(), 0);
  EXPECT_EQ(wmhost::CallText(s.file.log().back()), "seek(0, 0) = 0");
  s.Read();
  EXPECT_EQ(s.recorder.events[2], "char 65");  // decoding starts at the beginning
}

TEST(DocumentOpen, FailedRewindStillSucceedsAndTheReadTriesAgain) {
  Doc doc;
  for (int i = 0; i < 300; ++i) doc.Record(Text("ABCDEFG"));
  doc.FormatRecord();
  Session s(doc);
  EditFaults(s.file, [](wmh_file_faults &f) { f.fail_seek_call = 1; });
  ASSERT_EQ(s.Open(), WM_OK);
  EXPECT_EQ(s.Tell(), 0);
  const size_t logStart = s.file.log().size();
  s.Read();
  EXPECT_NE(LogText(s.file, logStart).find("seek(0, 0) = 0"), std::string::npos);
  std::string text;
  for (int i = 0; i < 300; ++i) text += "ABCDEFG";
  EXPECT_EQ(s.recorder.Text(), text);
}

TEST(DocumentOpen, HostReadFailureBeforeTheFormatEscapeRefuses) {
  Session s(Doc().FormatRecord());
  EditFaults(s.file, [](wmh_file_faults &f) { f.fail_read_call = 1; });
  FileInfoBytes info;
  EXPECT_EQ(Open(s, info), WM_OPEN_NOT_A_DOCUMENT);
  ExpectFilledFileInfo(info);
  EXPECT_EQ(s.recorder.events.size(), 0u);
}

TEST(DocumentOpen, NullStreamFillsFileInfoResetsTheStateAndRefuses) {
  Session s(Doc().FormatRecord());
  Scramble(s.State());
  FileInfoBytes info;
  EXPECT_EQ(VwStreamOpen(nullptr, 0, 0, info.info(), s.proc), WM_OPEN_NOT_A_DOCUMENT);
  ExpectFilledFileInfo(info);
  ExpectInitialState(s.State());
  EXPECT_EQ(s.State().saved.formatPos, 0);
  EXPECT_EQ(s.recorder.events.size(), 0u);
  EXPECT_EQ(s.file.log().size(), 0u);
}

TEST(IdentityRecord, ContentsAndSize) {
  static_assert(sizeof VwWmOverlayId == 360);
  const auto *bytes = reinterpret_cast<const uint8_t *>(&VwWmOverlayId);
  EXPECT_EQ(bytes[0], 0xFA);
  EXPECT_EQ(bytes[1], 0x03);
  EXPECT_EQ(bytes[2], 120);
  EXPECT_EQ(std::memcmp(bytes + 3, "WORDMARC", 9), 0);
  for (int i = 12; i < 360; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(IdentityRecord, OpenCopiesTheNameFromIt) {
  // The record is writable data; open takes the name from it as it stands.
  char saved[9];
  std::memcpy(saved, VwWmOverlayId.formatName, sizeof saved);
  std::memcpy(VwWmOverlayId.formatName, "WM", 3);
  Session s(Doc().FormatRecord());
  FileInfoBytes info;
  EXPECT_EQ(Open(s, info), WM_OK);
  std::memcpy(VwWmOverlayId.formatName, saved, sizeof saved);
  EXPECT_EQ(std::memcmp(info.bytes + 24, "WM", 3), 0);
  for (int i = 27; i < 40; ++i) EXPECT_EQ(info.bytes[i], kUntouched) << "byte " << i;
}

TEST(IdentityRecord, ALongerNameStopsAtTheEndOfTheHostsNameField) {
  // A host may make the name longer; open still writes nothing past byte 32.
  char *name = reinterpret_cast<char *>(&VwWmOverlayId) + offsetof(WmOverlayId, formatName);
  char saved[17];
  std::memcpy(saved, name, sizeof saved);
  std::memcpy(name, "WORDMARCEXTENDED", 17);
  Session s(Doc().FormatRecord());
  FileInfoBytes info;
  EXPECT_EQ(Open(s, info), WM_OK);
  std::memcpy(name, saved, sizeof saved);
  EXPECT_EQ(std::memcmp(info.bytes + 24, WM_FORMAT_NAME, sizeof WM_FORMAT_NAME), 0);
  for (int i = 33; i < 40; ++i) EXPECT_EQ(info.bytes[i], kUntouched) << "byte " << i;
}
