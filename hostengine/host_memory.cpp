// Movable-memory handles over the process heap.  A handle owns its block
// and a lock count; Lock gives the block's address.
#include "host_memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Each allocation takes two zeroed heap blocks, a record and then the memory it points to, and the
// record's address is the handle callers pass back to lock, unlock and free. Armed failure windows
// can refuse the whole call or either heap block, while atomic counters shared by all calls track
// live handles, live blocks and calls by function.
struct Handle {
  void *memory;
  std::atomic<int> locks;
};

// A run of failures after some successes, armed by the tests.
struct FailureWindow {
  std::atomic<int32_t> skip{0};
  std::atomic<int32_t> failures{0};

  void Arm(int32_t skipCount, int32_t count) {
    skip = skipCount;
    failures = count;
  }
  // Arm(2, 1) lets two calls through, fails the third and lets the fourth through.
  bool Take() {
    if (failures.load() <= 0) return false;
    if (skip.load() > 0) {
      --skip;
      return false;
    }
    // The old value is tested again because two threads can both pass the first check with one
    // failure left; only one of them then sees a positive count.
    return failures.fetch_sub(1) > 0;
  }
};

FailureWindow g_allocFailures;
FailureWindow g_heapFailures;
std::atomic<bool> g_failNextLock{false};
std::atomic<int32_t> g_live{0};
std::atomic<int32_t> g_liveHeap{0};
std::atomic<int32_t> g_alloc{0}, g_lock{0}, g_unlock{0}, g_free{0};

// Every heap allocation of the allocator goes through here, so the tests
// can exhaust the heap under it.
void *HeapAllocate(size_t size) {
  if (g_heapFailures.Take()) return nullptr;
  // A zero size asks for one byte, since calloc may answer null for an empty request and that
  // would look like exhaustion.
  void *memory = std::calloc(1, size != 0 ? size : 1);
  if (memory != nullptr) ++g_liveHeap;
  return memory;
}

void HeapRelease(void *memory) {
  if (memory == nullptr) return;
  std::free(memory);
  --g_liveHeap;
}

}  // namespace

extern "C" {

void *SYSNativeAlloc(uint32_t size) {
  ++g_alloc;
  if (g_allocFailures.Take()) return nullptr;
  void *record = HeapAllocate(sizeof(Handle));
  if (record == nullptr) return nullptr;
  void *memory = HeapAllocate(size);
  if (memory == nullptr) {
    // Without this release, a failed second allocation would leave the record counted as a live
    // heap block.
    HeapRelease(record);
    return nullptr;
  }
  ++g_live;
  return new (record) Handle{memory, {0}};
}

void *SYSNativeLock(void *h) {
  ++g_lock;
  // A null handle is tested first, so it does not use up an armed lock failure.
  if (h == nullptr || g_failNextLock.exchange(false)) return nullptr;
  auto *handle = static_cast<Handle *>(h);
  ++handle->locks;
  return handle->memory;
}

int32_t SYSNativeUnlock(void *h) {
  ++g_unlock;
  if (h == nullptr) return -1;
  --static_cast<Handle *>(h)->locks;
  return 0;
}

int32_t SYSNativeFree(void *h) {
  ++g_free;
  if (h == nullptr) return -1;
  auto *handle = static_cast<Handle *>(h);
  // The block goes first, because its address is held in the record.
  HeapRelease(handle->memory);
  handle->~Handle();
  HeapRelease(handle);
  --g_live;
  return 0;
}

void HostMemoryFailAllocations(int32_t skip, int32_t count) { g_allocFailures.Arm(skip, count); }

void HostMemoryFailNextLock(void) { g_failNextLock = true; }

void HostMemoryFailHeapAllocations(int32_t skip, int32_t count) { g_heapFailures.Arm(skip, count); }

int32_t HostMemoryLiveHeapBlocks(void) { return g_liveHeap.load(); }

int32_t HostMemoryLiveHandles(void) { return g_live.load(); }

HostMemoryCalls HostMemoryCallCounts(void) {
  return HostMemoryCalls{g_alloc.load(), g_lock.load(), g_unlock.load(), g_free.load()};
}

// Live counts are left alone, since handles may still be outstanding across a reset.
void HostMemoryReset(void) {
  g_allocFailures.Arm(0, 0);
  g_heapFailures.Arm(0, 0);
  g_failNextLock = false;
  g_alloc = g_lock = g_unlock = g_free = 0;
}

}  // extern "C"
