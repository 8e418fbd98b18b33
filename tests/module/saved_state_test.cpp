// Saving and restoring the decoder state between chunks, the section
// declaration and the close that does nothing. The central property: a
// host that saves position and state at a break, reads on, and restores
// them, gets exactly the output it would have had without the detour.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decode_helpers.h"
#include "wordmarc_format.h"

using namespace wmtest;

namespace {

const Bytes kCr{wmformat::kParagraphByte};

std::vector<uint8_t> BlockBytes(const ProcBlock *proc) {
  const auto *p = reinterpret_cast<const uint8_t *>(proc);
  return std::vector<uint8_t>(p, p + WM_PROC_BLOCK_SIZE);
}

// What a call that should change nothing could change: the block, the
// stream position and the host-file traffic.
struct Snapshot {
  explicit Snapshot(Session &s)
      : block(BlockBytes(s.proc)), position(s.Tell()), hostCalls(s.file.log().size()) {}
  std::vector<uint8_t> block;
  int32_t position;
  size_t hostCalls;
};

void ExpectUnchangedSince(const Snapshot &before, Session &s) {
  EXPECT_EQ(BlockBytes(s.proc), before.block);
  EXPECT_EQ(s.Tell(), before.position);
  EXPECT_EQ(s.file.log().size(), before.hostCalls);
}

Bytes Save(Session &s) {
  Bytes saved(WM_SAVED_STATE_SIZE);
  VwGetData(saved.data(), s.proc);
  return saved;
}

// One chunk: the host answers 1 at every break.
std::string ReadChunk(Session &s) {
  s.recorder.StopAtEveryBreak();
  s.Read();
  return Join(s.recorder.Take());
}

bool IsLast(const std::string &chunk) { return chunk.ends_with("break 2 0"); }

std::vector<std::string> StraightThrough(const Doc &doc) {
  Session s(doc);
  EXPECT_EQ(s.Open(), WM_OK);
  return s.Chunks();
}

// Every break of these documents ends its record, so every chunk boundary
// is a record boundary.
struct Document {
  const char *name;
  Doc doc;
};

std::vector<Document> Documents() {
  Doc longDoc = Doc().FormatRecord(TabTable({2, 4}) + Bytes{7, 2, 0, '.', 0, ','});
  for (int i = 0; i < 250; ++i) longDoc.Record(Bytes{8, 'A', 9, 'B', 8, 'C', 13});
  longDoc.Record(Text("end"));
  return {
      {"plain paragraphs",
       Doc().FormatRecord().Record(Text("AB") + kCr).Record(Text("C") + kCr).Record(Text("D"))},
      {"tab table, decimal tabs, open attributes, spacing and a kept indent",
       Doc()
           .FormatRecord(TabTable({1, 2, 3}) + Bytes{7, 3, 0, '.', 0, ',', 0, ';'} +
                         Bytes{8, 0, 0, 3})
           .Record(Esc(1, 4) + Bytes{8, 'A', 9, 8, 13})
           .Record(Esc(1, 15, {0, 2}) + Text("B") + kCr)
           .Record(Esc(3, 7, {0x60, 'x'}) + kCr)
           .Record(Text("y") + Esc(1, 5) + kCr)
           .Record(Bytes{9, 8, 9, 8, 13})
           .Record(Text("E"))},
      {"page breaks and regions",
       Doc()
           .FormatRecord()
           .Record(Esc(1, 11))
           .Record(Esc(1, 14, {0, 0}) + Esc(1, 15, {0, 1}) + Text("A") + Bytes{4})
           .Record(Text("B") + kCr)
           .Record(Esc(1, 11))
           .Record(Bytes{4})
           .Record(Text("C"))},
      {"a second tab table in the middle", Doc()
                                               .FormatRecord(TabTable({1}))
                                               .Record(Text("A") + kCr)
                                               .Record(FormatEscape(TabTable({5, 6})))
                                               .Record(Bytes{8, 'B', 13})
                                               .Record(Text("C") + kCr)},
      {"many paragraphs past the buffer", longDoc},
  };
}

}  // namespace

TEST(SavedState, DetourAndRestoreGiveTheSameOutput) {
  for (const Document &d : Documents()) {
    SCOPED_TRACE(d.name);
    const std::vector<std::string> expected = StraightThrough(d.doc);
    ASSERT_GE(expected.size(), 3u);
    Session s(d.doc);
    ASSERT_EQ(s.Open(), WM_OK);
    for (size_t k = 0; k < expected.size(); ++k) {
      const int32_t position = s.Tell();
      const Bytes saved = Save(s);
      // Read on for up to three chunks, then come back.
      for (size_t i = k; i < k + 3 && i < expected.size(); ++i) ReadChunk(s);
      ASSERT_EQ(s.Seek(position), WM_OK);
      VwSetData(saved.data(), s.proc);
      ASSERT_EQ(ReadChunk(s), expected[k]) << "chunk " << k;
    }
  }
}

TEST(SavedState, RestoringIntoAFreshBlockAndStreamGivesTheSameOutput) {
  // A host that closed the document and opens it again later, resuming at
  // a boundary it saved.
  for (const Document &d : Documents()) {
    SCOPED_TRACE(d.name);
    const std::vector<std::string> expected = StraightThrough(d.doc);
    Session s(d.doc);
    ASSERT_EQ(s.Open(), WM_OK);
    for (size_t k = 0; k < expected.size(); ++k) {
      const int32_t position = s.Tell();
      const Bytes saved = Save(s);
      Session later(d.doc);
      ASSERT_EQ(later.Open(), WM_OK);
      ASSERT_EQ(later.Seek(position), WM_OK);
      VwSetData(saved.data(), later.proc);
      ASSERT_EQ(ReadChunk(later), expected[k]) << "chunk " << k;
      // Two chunks on, to see that the resumed stream keeps its footing.
      if (k + 1 < expected.size()) {
        ASSERT_EQ(ReadChunk(later), expected[k + 1]) << "chunk " << k + 1;
      }
      ReadChunk(s);
    }
  }
}

TEST(SavedState, GetThenSetLeavesTheBlockUnchanged) {
  Session s(Documents()[1].doc);
  ASSERT_EQ(s.Open(), WM_OK);
  ReadChunk(s);
  ReadChunk(s);
  const std::vector<uint8_t> before = BlockBytes(s.proc);
  const Bytes saved = Save(s);
  VwSetData(saved.data(), s.proc);
  EXPECT_EQ(BlockBytes(s.proc), before);
  EXPECT_EQ(std::memcmp(saved.data(), before.data(), WM_SAVED_STATE_SIZE), 0);
}

TEST(SavedState, SetChangesTheFirst156BytesAndNothingElse) {
  Session s(Documents()[1].doc);
  ASSERT_EQ(s.Open(), WM_OK);
  ReadChunk(s);
  const std::vector<uint8_t> before = BlockBytes(s.proc);
  Bytes pattern(WM_SAVED_STATE_SIZE);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
  VwSetData(pattern.data(), s.proc);
  const std::vector<uint8_t> after = BlockBytes(s.proc);
  EXPECT_EQ(std::memcmp(after.data(), pattern.data(), WM_SAVED_STATE_SIZE), 0);
  // Tab columns, recordLeft, routine slots, user values and handle stay.
  EXPECT_TRUE(std::equal(after.begin() + WM_SAVED_STATE_SIZE, after.end(),
                         before.begin() + WM_SAVED_STATE_SIZE));
}

TEST(SavedState, GetWritesExactly156Bytes) {
  Session s(Doc().FormatRecord());
  ASSERT_EQ(s.Open(), WM_OK);
  uint8_t area[WM_SAVED_STATE_SIZE + 4];
  std::memset(area, 0xC5, sizeof area);
  VwGetData(area, s.proc);
  EXPECT_EQ(std::memcmp(area, s.proc, WM_SAVED_STATE_SIZE), 0);
  for (size_t i = WM_SAVED_STATE_SIZE; i < sizeof area; ++i) EXPECT_EQ(area[i], 0xC5) << i;
  uint16_t size = 0;
  ASSERT_EQ(VwGetInfo(&size, WM_INFO_SAVED_STATE_SIZE), WM_INFO_ANSWERED);
  EXPECT_EQ(size, WM_SAVED_STATE_SIZE);
}

TEST(SavedState, StateAfterOpenRestartsTheDocument) {
  const Doc doc = Documents()[1].doc;
  const std::vector<std::string> expected = StraightThrough(doc);
  Session s(doc);
  ASSERT_EQ(s.Open(), WM_OK);
  const Bytes atOpen = Save(s);
  ASSERT_TRUE(IsLast(s.Chunks().back()));
  ASSERT_EQ(s.Seek(0), WM_OK);
  VwSetData(atOpen.data(), s.proc);
  EXPECT_EQ(s.Chunks(), expected);
}

TEST(SavedState, OnlyAttribute4OpenReopensItFirst) {
  Session s(Doc().FormatRecord().Record(Esc(1, 4) + kCr).Record(Text("A")));
  ASSERT_EQ(s.Open(), WM_OK);
  ReadChunk(s);
  const int32_t position = s.Tell();
  const Bytes saved = Save(s);
  ASSERT_EQ(reinterpret_cast<const WmSavedState *>(saved.data())->attr4Open, 1);
  Session later(Bytes(s.file.data(), s.file.data() + s.file.size()));
  ASSERT_EQ(later.Open(), WM_OK);
  later.Seek(position);
  VwSetData(saved.data(), later.proc);
  EXPECT_EQ(ReadChunk(later), "property 8 4 1 0, " + kPlainStart + ", char 65, break 2 0");
}

TEST(Section, DeclaresOneSectionPerCallAndTouchesNothing) {
  Session s(Documents()[1].doc);
  ASSERT_EQ(s.Open(), WM_OK);
  ReadChunk(s);
  const Snapshot before(s);
  EXPECT_EQ(VwStreamSection(s.stream, s.proc), WM_OK);
  EXPECT_EQ(VwStreamSection(nullptr, s.proc), WM_OK);
  EXPECT_EQ(s.recorder.Joined(), "section 0 0 0, section 0 0 0");
  EXPECT_EQ(s.WrongUserValues(), 0u);
  ExpectUnchangedSince(before, s);
}

TEST(Section, WithoutARegisteredRoutineStillReturns0) {
  Session s(Doc().FormatRecord());
  VwSetSoRtn(SO_DECLARE_SECTION, nullptr, s.proc);
  EXPECT_EQ(VwStreamSection(s.stream, s.proc), WM_OK);
  EXPECT_TRUE(s.recorder.events.empty());
}

TEST(StreamClose, ChangesNothingWhateverTheArguments) {
  Session s(Documents()[1].doc);
  ASSERT_EQ(s.Open(), WM_OK);
  ReadChunk(s);
  const Snapshot before(s);
  // A host calls it through the table with its stream and block.
  RoutineTable table{};
  VwGetRtns(&table, WM_RTNS_ENTRY_COUNT);
  reinterpret_cast<void (*)(InputStream *, ProcBlock *)>(table.entries[WM_RTN_STREAM_CLOSE])(
      s.stream, s.proc);
  VwStreamClose();
  ExpectUnchangedSince(before, s);
  EXPECT_TRUE(s.recorder.events.empty());
  // The stream is still usable afterwards.
  EXPECT_FALSE(ReadChunk(s).empty());
}
