// Movable-memory handles over the process heap.  A handle owns its block
// and a lock count; Lock gives the block's address.
#include "host_memory.h"

#include <atomic>
#include <cstdlib>

namespace {

struct Handle {
  void *memory;
  std::atomic<int> locks;
};

std::atomic<int32_t> g_allocSkip{0};
std::atomic<int32_t> g_allocFailures{0};
std::atomic<bool> g_failNextLock{false};
std::atomic<int32_t> g_live{0};
std::atomic<int32_t> g_alloc{0}, g_lock{0}, g_unlock{0}, g_free{0};

bool TakeAllocFailure() {
  if (g_allocFailures.load() <= 0) return false;
  if (g_allocSkip.load() > 0) {
    --g_allocSkip;
    return false;
  }
  return g_allocFailures.fetch_sub(1) > 0;
}

}  // namespace

extern "C" {

void *SYSNativeAlloc(uint32_t size) {
  ++g_alloc;
  if (TakeAllocFailure()) return nullptr;
  auto *handle = new (std::nothrow) Handle{std::calloc(1, size ? size : 1), {0}};
  if (handle == nullptr) return nullptr;
  if (handle->memory == nullptr) {
    delete handle;
    return nullptr;
  }
  ++g_live;
  return handle;
}

void *SYSNativeLock(void *h) {
  ++g_lock;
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
  std::free(handle->memory);
  delete handle;
  --g_live;
  return 0;
}

void HostMemoryFailAllocations(int32_t skip, int32_t count) {
  g_allocSkip = skip;
  g_allocFailures = count;
}

void HostMemoryFailNextLock(void) { g_failNextLock = true; }

int32_t HostMemoryLiveHandles(void) { return g_live.load(); }

HostMemoryCalls HostMemoryCallCounts(void) {
  return HostMemoryCalls{g_alloc.load(), g_lock.load(), g_unlock.load(), g_free.load()};
}

void HostMemoryReset(void) {
  g_allocSkip = 0;
  g_allocFailures = 0;
  g_failNextLock = false;
  g_alloc = g_lock = g_unlock = g_free = 0;
}

}  // extern "C"
