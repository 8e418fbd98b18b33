// The filter block: allocation through the host's memory handles, release,
// routine registration by ID, the no-op default and the user values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "test_host.h"

using namespace wmtest;

namespace {

class FilterBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    HostMemoryReset();
    UTClearAllGlobalOptions();
  }
  void TearDown() override { HostMemoryReset(); }
};

const uint8_t *BytesOf(const ProcBlock *proc) { return reinterpret_cast<const uint8_t *>(proc); }

std::vector<uint8_t> Snapshot(const ProcBlock *proc) {
  return std::vector<uint8_t>(BytesOf(proc), BytesOf(proc) + WM_PROC_BLOCK_SIZE);
}

// How often the 8-byte value occurs anywhere in the block, at any offset:
// the arrangement of the slots is the module's own business.
int Occurrences(const ProcBlock *proc, uint64_t value) {
  int n = 0;
  for (int offset = 0; offset + 8 <= WM_PROC_BLOCK_SIZE; ++offset) {
    uint64_t word;
    std::memcpy(&word, BytesOf(proc) + offset, sizeof word);
    n += word == value;
  }
  return n;
}

// A distinct stand-in address per routine ID; never called.
uint64_t Marker(int id) { return 0xA11CE00000000000ull + static_cast<uint64_t>(id); }
SORoutine MarkerRoutine(int id) { return reinterpret_cast<SORoutine>(Marker(id)); }

std::vector<int> RegistrableIds() {
  std::vector<int> ids;
  for (int id = SO_ID_FIRST; id <= SO_ID_LOW_LAST; ++id) ids.push_back(id);
  for (int id = SO_ID_HIGH_FIRST; id <= SO_ID_LAST; ++id) ids.push_back(id);
  return ids;
}

// The eight routines the decoder calls.
constexpr std::array<int, 8> kDecoderIds = {SO_EMIT_CHAR,   SO_EMIT_SPECIAL,    SO_EMIT_TAB_STOP,
                                            SO_EMIT_BREAK,  SO_DECLARE_SECTION, SO_REPORT_FAILURE,
                                            SO_SET_SPACING, SO_SET_PROPERTY};

// A document that makes the decoder call all eight routines it knows, given
// a break routine that goes on at paragraphs: a tab set, a character, a tab,
// a paragraph break, a spacing value cut off by the end of the input
// (failure 1), the end of the document.
Doc EveryRoutineDoc() {
  return Doc()
      .FormatRecord(TabTable({1, 2}))
      .Record(Text("A") + Bytes{9, 13})
      .Raw({0x00, 0x20, 27, 0, 2, 0, 0, 3, 0, 0});
}

}  // namespace

TEST_F(FilterBlock, AllocationLocksOneZeroedBlockAndFreeReleasesIt) {
  const int liveBefore = HostMemoryLiveHandles();
  ProcBlock *proc = VwAllocProc();
  ASSERT_NE(proc, nullptr);
  HostMemoryCalls calls = HostMemoryCallCounts();
  EXPECT_EQ(calls.alloc, 1);
  EXPECT_EQ(calls.lock, 1);
  EXPECT_EQ(calls.unlock, 0);
  EXPECT_EQ(calls.free, 0);
  EXPECT_EQ(HostMemoryLiveHandles(), liveBefore + 1);

  // Everything is zero but the handle, which lies behind the decoder state,
  // the routine slots and the two user values.
  std::vector<int> nonzeroWords;
  for (int offset = 0; offset < WM_PROC_BLOCK_SIZE; offset += 8) {
    uint64_t word;
    std::memcpy(&word, BytesOf(proc) + offset, sizeof word);
    if (word != 0) nonzeroWords.push_back(offset);
  }
  ASSERT_EQ(nonzeroWords.size(), 1u);
  EXPECT_GE(nonzeroWords[0], WM_DECODER_STATE_SIZE + SO_ROUTINE_SLOTS * 8 + 16);

  VwFreeProc(proc);
  calls = HostMemoryCallCounts();
  EXPECT_EQ(calls.unlock, 1);
  EXPECT_EQ(calls.free, 1);
  EXPECT_EQ(calls.alloc, 1);
  EXPECT_EQ(HostMemoryLiveHandles(), liveBefore);
}

TEST_F(FilterBlock, AllocatorWithoutMemoryGivesNullAndNoLock) {
  HostMemoryFailAllocations(0, 1);
  EXPECT_EQ(VwAllocProc(), nullptr);
  const HostMemoryCalls calls = HostMemoryCallCounts();
  EXPECT_EQ(calls.alloc, 1);
  EXPECT_EQ(calls.lock, 0);
  EXPECT_EQ(calls.free, 0);
}

TEST_F(FilterBlock, FailedLockReleasesTheHandleAndGivesNull) {
  const int liveBefore = HostMemoryLiveHandles();
  HostMemoryFailNextLock();
  EXPECT_EQ(VwAllocProc(), nullptr);
  EXPECT_EQ(HostMemoryCallCounts().free, 1);
  EXPECT_EQ(HostMemoryLiveHandles(), liveBefore);
}

TEST_F(FilterBlock, BlockWithoutHandleAndNullBlockAreLeftAlone) {
  alignas(8) uint8_t fake[WM_PROC_BLOCK_SIZE] = {};
  VwFreeProc(reinterpret_cast<ProcBlock *>(fake));
  VwFreeProc(nullptr);
  VwSetUser(1, 2, nullptr);
  VwSetSoRtn(SO_EMIT_CHAR, MarkerRoutine(1), nullptr);
  VwSetSoRtn(SO_EMIT_CHAR, nullptr, nullptr);
  const HostMemoryCalls calls = HostMemoryCallCounts();
  EXPECT_EQ(calls.unlock + calls.free + calls.lock + calls.alloc, 0);
  for (uint8_t b : fake) ASSERT_EQ(b, 0);
}

TEST_F(FilterBlock, EveryRegistrableIdOwnsOneSlotOfItsOwn) {
  // Forward and backward order: a registration that also wrote another ID's
  // slot (121 into 4, say) would wipe that ID's marker in one of the two.
  for (bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "backward" : "forward");
    Session s;
    std::vector<int> ids = RegistrableIds();
    if (backward) std::reverse(ids.begin(), ids.end());
    for (int id : ids) VwSetSoRtn(static_cast<uint16_t>(id), MarkerRoutine(id), s.proc);
    for (int id : ids) EXPECT_EQ(Occurrences(s.proc, Marker(id)), 1) << "ID " << id;
    EXPECT_EQ(Occurrences(s.proc, reinterpret_cast<uint64_t>(&SODummy)), 0);
  }
}

TEST_F(FilterBlock, IdsWithoutSlotChangeNothing) {
  Session s;
  const std::vector<uint8_t> before = Snapshot(s.proc);
  for (int id : {0, 119, 120, 149, 150, 255, 256, 65535}) {
    VwSetSoRtn(static_cast<uint16_t>(id), MarkerRoutine(id), s.proc);
    VwSetSoRtn(static_cast<uint16_t>(id), nullptr, s.proc);
    EXPECT_EQ(Snapshot(s.proc), before) << "ID " << id;
  }
}

TEST_F(FilterBlock, SecondRegistrationReplacesTheFirst) {
  Session s;
  VwSetSoRtn(9, MarkerRoutine(1), s.proc);
  VwSetSoRtn(9, MarkerRoutine(2), s.proc);
  EXPECT_EQ(Occurrences(s.proc, Marker(1)), 0);
  EXPECT_EQ(Occurrences(s.proc, Marker(2)), 1);

  // And through the decoder: characters reach the routines registered last,
  // the library's.
  static int firstCalls;
  firstCalls = 0;
  SOEmitCharFn first = [](int32_t, uint64_t, uint64_t) { ++firstCalls; };
  Session d(Doc().FormatRecord().Record(Text("abc") + Bytes{13}));
  VwSetSoRtn(SO_EMIT_CHAR, reinterpret_cast<SORoutine>(first), d.proc);
  d.RegisterOn(d.proc);
  d.recorder.events = d.DecodeAll();
  EXPECT_EQ(firstCalls, 0);
  EXPECT_EQ(d.recorder.Text(), "abc");
}

TEST_F(FilterBlock, NullRoutineInstallsTheNoOp) {
  Session s(Doc().FormatRecord().Record(Text("AB") + Bytes{13}));
  const uint64_t noOp = reinterpret_cast<uint64_t>(&SODummy);
  const int noOpSlots = Occurrences(s.proc, noOp);
  VwSetSoRtn(SO_EMIT_CHAR, nullptr, s.proc);
  EXPECT_EQ(Occurrences(s.proc, noOp), noOpSlots + 1);
  const std::vector<std::string> events = s.DecodeAll();
  std::string joined;
  for (const std::string &e : events) joined += e + ";";
  EXPECT_EQ(joined, "spacing 3 240 0 0;property 13 0 0 0;break 1 0;break 2 0;");
}

TEST_F(FilterBlock, RoutinesUnderOtherIdsAreStoredAndNeverCalled) {
  static int strayCalls;
  strayCalls = 0;
  auto stray = reinterpret_cast<SORoutine>(+[]() { ++strayCalls; });
  Session s(EveryRoutineDoc());
  for (int id : RegistrableIds()) {
    if (std::find(kDecoderIds.begin(), kDecoderIds.end(), id) == kDecoderIds.end())
      VwSetSoRtn(static_cast<uint16_t>(id), stray, s.proc);
  }
  ASSERT_EQ(s.Open(), WM_OK);
  VwStreamSection(s.stream, s.proc);
  s.Read();
  EXPECT_EQ(strayCalls, 0);
  // Tab stops still reach ID 4's routine, although ID 121 was registered after it.
  EXPECT_EQ(s.recorder.Joined(),
            "section 0 0 0, spacing 3 240 0 0, property 13 0 0 0, property 21 0 0 0, "
            "tabstop 1 0 32 144, tabstop 1 0 32 288, property 23 0 0 0, char 65, special 1, "
            "break 1 0, failure 1, spacing 3 61200 0 0, break 2 0");
}

TEST_F(FilterBlock, LocalUpDiscardsEarlierRegistrations) {
  const Doc doc = Doc().FormatRecord().Record(Text("AB") + Bytes{13});
  // Registered before the first VwLocalUp of a block of the test's own.
  {
    Session recording;
    const std::unique_ptr<wmhost::MemoryFile> file = MakeFile(doc.bytes);
    ProcBlock *proc = VwAllocProc();
    recording.RegisterOn(proc);
    InputStream *stream = nullptr;
    VwLocalUp(file->host(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    FileInfo info{};
    EXPECT_EQ(VwStreamOpen(stream, 0, 0, &info, proc), WM_OK);
    EXPECT_EQ(VwStreamRead(stream, proc), WM_OK);
    EXPECT_TRUE(recording.recorder.events.empty()) << recording.recorder.Joined();
    VwLocalDown(stream, nullptr);
    VwFreeProc(proc);
  }
  // A second VwLocalUp for the same block.
  {
    Session s(doc);
    InputStream *second = nullptr;
    VwLocalUp(s.file.host(), &second, s.proc);
    EXPECT_EQ(Occurrences(s.proc, reinterpret_cast<uint64_t>(&SODummy)), SO_ROUTINE_SLOTS);
    ASSERT_EQ(s.Open(), WM_OK);
    s.Read();
    EXPECT_TRUE(s.recorder.events.empty()) << s.recorder.Joined();
    VwLocalDown(second, nullptr);
  }
}

// The break routine's answer decides the end of a call; without a break
// routine the call still comes back, once the document has ended.
TEST_F(FilterBlock, ReadReturnsWithoutABreakRoutine) {
  const Doc doc = Doc().FormatRecord().Record(Text("A") + Bytes{13}).Record(Text("B") + Bytes{13});
  for (bool registerNull : {false, true}) {
    SCOPED_TRACE(registerNull ? "null registered" : "never registered");
    const std::unique_ptr<wmhost::MemoryFile> file = MakeFile(doc.bytes);
    ProcBlock *proc = VwAllocProc();
    InputStream *stream = nullptr;
    VwLocalUp(file->host(), &stream, proc);
    static std::string text;
    text.clear();
    SOEmitCharFn onChar = [](int32_t c, uint64_t, uint64_t) { text += static_cast<char>(c); };
    VwSetSoRtn(SO_EMIT_CHAR, reinterpret_cast<SORoutine>(onChar), proc);
    if (registerNull) VwSetSoRtn(SO_EMIT_BREAK, nullptr, proc);
    FileInfo info{};
    ASSERT_EQ(VwStreamOpen(stream, 0, 0, &info, proc), WM_OK);
    EXPECT_EQ(VwStreamRead(stream, proc), WM_OK);
    EXPECT_EQ(text, "AB");  // paragraph breaks went on: the no-op answers 0
    int32_t position = -1;
    VwStreamTell(stream, &position);
    EXPECT_EQ(position, static_cast<int32_t>(doc.size()));
    VwLocalDown(stream, nullptr);
    VwFreeProc(proc);
  }
}

TEST_F(FilterBlock, EndOfDocumentEndsTheCallWhateverTheAnswer) {
  Session s(Doc().FormatRecord().Record(Text("A") + Bytes{13}));
  s.recorder.stopAtEnd = false;  // every break answered 0
  ASSERT_EQ(s.Open(), WM_OK);
  EXPECT_EQ(s.Read(), WM_OK);
  EXPECT_EQ(s.recorder.Joined(),
            "spacing 3 240 0 0, property 13 0 0 0, char 65, break 1 0, break 2 0");
}

// Only the low 16 bits of the break routine's answer count.
TEST_F(FilterBlock, BreakAnswerIsReadAsSixteenBits) {
  struct Case {
    int32_t answer;
    bool stops;
  } cases[] = {{1, true}, {0x00010001, true}, {0, false}, {0x00010000, false}, {2, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    static int32_t answer;
    static int breaks;
    answer = c.answer;
    breaks = 0;
    using WideBreak = int32_t (*)(int32_t, int32_t, uint64_t, uint64_t);
    WideBreak onBreak = [](int32_t type, int32_t, uint64_t, uint64_t) -> int32_t {
      ++breaks;
      return type == SO_BREAK_END_OF_DOCUMENT ? SO_BREAK_STOP : answer;
    };
    Session s(Doc().FormatRecord().Record(Text("A") + Bytes{13}).Record(Text("B") + Bytes{13}));
    VwSetSoRtn(SO_EMIT_BREAK, reinterpret_cast<SORoutine>(onBreak), s.proc);
    ASSERT_EQ(s.Open(), WM_OK);
    s.Read();
    EXPECT_EQ(s.recorder.Text(), c.stops ? "A" : "AB");
    EXPECT_EQ(breaks, c.stops ? 1 : 3);
  }
}

// Every call of all eight routines ends with the two user values stored last.
namespace {

struct UserValueLog {
  std::map<int, int> callsById;
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  void Note(int id, uint64_t u1, uint64_t u2) {
    ++callsById[id];
    seen.emplace_back(u1, u2);
  }
};
UserValueLog userLog;

void RegisterUserValueLoggers(ProcBlock *proc) {
  SOEmitCharFn onChar = [](int32_t, uint64_t u1, uint64_t u2) {
    userLog.Note(SO_EMIT_CHAR, u1, u2);
  };
  SOEmitSpecialFn onSpecial = [](int32_t, uint64_t u1, uint64_t u2) {
    userLog.Note(SO_EMIT_SPECIAL, u1, u2);
  };
  SOEmitTabStopFn onTab = [](const TabStopRecord *, uint64_t u1, uint64_t u2) {
    userLog.Note(SO_EMIT_TAB_STOP, u1, u2);
  };
  SOEmitBreakFn onBreak = [](int32_t type, int32_t, uint64_t u1, uint64_t u2) -> uint16_t {
    userLog.Note(SO_EMIT_BREAK, u1, u2);
    return type == SO_BREAK_END_OF_DOCUMENT ? SO_BREAK_STOP : SO_BREAK_GO_ON;
  };
  SODeclareSectionFn onSection = [](int32_t, int32_t, int32_t, uint64_t u1, uint64_t u2) {
    userLog.Note(SO_DECLARE_SECTION, u1, u2);
  };
  SOReportFailureFn onFailure = [](int32_t, uint64_t u1, uint64_t u2) {
    userLog.Note(SO_REPORT_FAILURE, u1, u2);
  };
  SOSetSpacingFn onSpacing = [](int32_t, int32_t, int32_t, int32_t, uint64_t u1, uint64_t u2) {
    userLog.Note(SO_SET_SPACING, u1, u2);
  };
  SOSetPropertyFn onProperty = [](int32_t, int32_t, int32_t, int32_t, uint64_t u1, uint64_t u2) {
    userLog.Note(SO_SET_PROPERTY, u1, u2);
  };
  VwSetSoRtn(SO_EMIT_CHAR, reinterpret_cast<SORoutine>(onChar), proc);
  VwSetSoRtn(SO_EMIT_SPECIAL, reinterpret_cast<SORoutine>(onSpecial), proc);
  VwSetSoRtn(SO_EMIT_TAB_STOP, reinterpret_cast<SORoutine>(onTab), proc);
  VwSetSoRtn(SO_EMIT_BREAK, reinterpret_cast<SORoutine>(onBreak), proc);
  VwSetSoRtn(SO_DECLARE_SECTION, reinterpret_cast<SORoutine>(onSection), proc);
  VwSetSoRtn(SO_REPORT_FAILURE, reinterpret_cast<SORoutine>(onFailure), proc);
  VwSetSoRtn(SO_SET_SPACING, reinterpret_cast<SORoutine>(onSpacing), proc);
  VwSetSoRtn(SO_SET_PROPERTY, reinterpret_cast<SORoutine>(onProperty), proc);
}

}  // namespace

TEST_F(FilterBlock, UserValuesEndEveryRoutineCall) {
  Session s(EveryRoutineDoc());
  RegisterUserValueLoggers(s.proc);
  const std::pair<uint64_t, uint64_t> rounds[] = {{5, 6},
                                                  {0xFFFFFFFFFFFFFFFFull, 0x8000000000000001ull}};
  for (const auto &[u1, u2] : rounds) {
    SCOPED_TRACE(u1);
    userLog = {};
    VwSetUser(u1, u2, s.proc);
    ASSERT_EQ(s.Seek(0), WM_OK);
    ASSERT_EQ(s.Open(), WM_OK);
    VwStreamSection(s.stream, s.proc);
    s.Read();
    for (int id : kDecoderIds) EXPECT_GT(userLog.callsById[id], 0) << "ID " << id;
    for (const auto &pair : userLog.seen) {
      EXPECT_EQ(pair.first, u1);
      EXPECT_EQ(pair.second, u2);
    }
  }
}
