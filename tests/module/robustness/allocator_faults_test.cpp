// The host allocator without memory: refusing the handle, failing the lock,
// or running out of heap under the handle while it allocates.  Each time
// VwAllocProc gives null, holds nothing afterwards, and the next document
// is served as if nothing had happened.
#include <gtest/gtest.h>

#include <string>

#include "fault_session.h"

using namespace wmtest;

namespace {

enum class Refusal { kHandle, kLock, kHeapForHandleRecord, kHeapForBlock };

struct Case {
  const char *name;
  Refusal refusal;
};

void Arm(Refusal refusal) {
  switch (refusal) {
    case Refusal::kHandle: HostMemoryFailAllocations(0, 1); break;
    case Refusal::kLock: HostMemoryFailNextLock(); break;
    case Refusal::kHeapForHandleRecord: HostMemoryFailHeapAllocations(0, 1); break;
    case Refusal::kHeapForBlock: HostMemoryFailHeapAllocations(1, 1); break;
  }
}

class AllocatorRefusal : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    HostMemoryReset();
    UTClearAllGlobalOptions();
  }
  void TearDown() override { HostMemoryReset(); }
};

TEST_P(AllocatorRefusal, GivesNullHoldsNothingAndTheNextDocumentDecodes) {
  std::vector<std::string> expected;
  {
    FaultSession reference(SampleDocument(), false);
    ASSERT_TRUE(reference.OpenAndDecode());
    expected = reference.s.recorder.events;
  }
  const int32_t handles = HostMemoryLiveHandles();
  const int32_t heapBlocks = HostMemoryLiveHeapBlocks();

  // A document already open is not disturbed by a refusal for the next one.
  FaultSession first(SampleDocument(), false);
  Arm(GetParam().refusal);
  EXPECT_EQ(VwAllocProc(), nullptr);
  EXPECT_EQ(HostMemoryLiveHandles(), handles + 1);
  EXPECT_EQ(HostMemoryLiveHeapBlocks(), heapBlocks + 2);
  ASSERT_TRUE(first.OpenAndDecode());
  EXPECT_EQ(first.s.recorder.events, expected);

  FaultSession next(SampleDocument(), false);
  ASSERT_NE(next.s.proc, nullptr);
  ASSERT_TRUE(next.OpenAndDecode());
  EXPECT_EQ(next.s.recorder.events, expected);
}

TEST_P(AllocatorRefusal, ReleasedDocumentsLeaveNothingHeld) {
  const int32_t handles = HostMemoryLiveHandles();
  const int32_t heapBlocks = HostMemoryLiveHeapBlocks();
  for (int i = 0; i < 3; ++i) {
    FaultSession run(SampleDocument(), i == 1);
    ASSERT_TRUE(run.OpenAndDecode());
  }
  Arm(GetParam().refusal);
  EXPECT_EQ(VwAllocProc(), nullptr);
  EXPECT_EQ(HostMemoryLiveHandles(), handles);
  EXPECT_EQ(HostMemoryLiveHeapBlocks(), heapBlocks);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, AllocatorRefusal,
    ::testing::Values(Case{"Handle", Refusal::kHandle}, Case{"Lock", Refusal::kLock},
                      Case{"HeapForHandleRecord", Refusal::kHeapForHandleRecord},
                      Case{"HeapForBlock", Refusal::kHeapForBlock}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}  // namespace
