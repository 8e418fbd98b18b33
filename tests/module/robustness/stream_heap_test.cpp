// Heap exhaustion inside VwLocalUp: this program replaces malloc, calloc and
// free (built only without sanitizers, whose allocators cannot be replaced)
// so that, while armed, one chosen heap allocation fails and every block
// handed out is tracked.  Whichever allocation fails, the host's variable
// receives null, whatever was allocated before is freed, and the routine
// slots are reset all the same.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <vector>

#include "test_host.h"

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void __libc_free(void *memory);
}

namespace {

// Only touched while armed, and then only by the armed call's thread.
struct HeapWatch {
  std::atomic<bool> armed{false};
  int failAt = -1;  // index of the allocation that fails, counted from arming
  int seen = 0;
  void *given[16] = {};
  bool freed[16] = {};
  int givenCount = 0;

  void Arm(int index) {
    failAt = index;
    seen = 0;
    givenCount = 0;
    armed = true;
  }
  void Disarm() { armed = false; }
  bool Fails() { return armed && seen++ == failAt; }
  void Given(void *memory) {
    if (!armed || memory == nullptr || givenCount == 16) return;
    freed[givenCount] = false;
    given[givenCount++] = memory;
  }
  void Freed(void *memory) {
    if (!armed) return;
    for (int i = 0; i < givenCount; ++i)
      if (given[i] == memory) freed[i] = true;
  }
  int Outstanding() const {
    int n = 0;
    for (int i = 0; i < givenCount; ++i) n += freed[i] ? 0 : 1;
    return n;
  }
};

HeapWatch g_heap;

}  // namespace

extern "C" {

void *malloc(size_t size) {
  if (g_heap.Fails()) return nullptr;
  void *memory = __libc_malloc(size);
  g_heap.Given(memory);
  return memory;
}

void *calloc(size_t count, size_t size) {
  if (g_heap.Fails()) return nullptr;
  void *memory = __libc_calloc(count, size);
  g_heap.Given(memory);
  return memory;
}

void free(void *memory) {
  g_heap.Freed(memory);
  __libc_free(memory);
}

}  // extern "C"

namespace {

using namespace wmtest;

TEST(StreamHeap, EveryAllocationFailingInTurnGivesNullLeaksNothingAndResetsTheSlots) {
  UTClearAllGlobalOptions();
  int refusals = 0;
  for (int failAt = 0;; ++failAt) {
    SCOPED_TRACE("failing allocation " + std::to_string(failAt));
    Session s(Bytes{0, 5, 'a', 0, 0});
    wmhost::MemoryFile &file = s.file;
    ProcBlock *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    s.RegisterOn(proc);  // to be reset by VwLocalUp, whatever happens

    InputStream *stream = reinterpret_cast<InputStream *>(&file);  // overwritten
    g_heap.Arm(failAt);
    VwLocalUp(file.host(), &stream, proc);
    g_heap.Disarm();
    const bool refused = failAt < g_heap.seen;

    VwStreamSection(stream, proc);
    EXPECT_TRUE(s.recorder.events.empty()) << "a registration survived VwLocalUp";
    if (refused) {
      ++refusals;
      EXPECT_EQ(stream, nullptr);
      EXPECT_EQ(g_heap.Outstanding(), 0) << "a block of the failed stream was kept";
    } else {
      ASSERT_NE(stream, nullptr);
      EXPECT_GT(g_heap.Outstanding(), 0);
      HostFile *back = nullptr;
      VwLocalDown(stream, &back);
      EXPECT_EQ(back, file.host());
    }
    VwFreeProc(proc);
    if (!refused) break;
  }
  // The record and its buffer: both allocations were refused in turn.
  EXPECT_GE(refusals, 2);
  EXPECT_EQ(HostMemoryLiveHandles(), 0);
}

}  // namespace
