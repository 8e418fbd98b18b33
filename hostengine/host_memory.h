// Stand-in for the host engine's movable-memory library, with controls the
// tests use to make it fail and to count what is still allocated.
#ifndef WORDMARC_HOST_MEMORY_H
#define WORDMARC_HOST_MEMORY_H

#include <stdint.h>

#include "native_memory.h"

#ifdef __cplusplus
extern "C" {
#endif

// The next `count` calls of SYSNativeAlloc (after `skip` successful ones) yield null.
void HostMemoryFailAllocations(int32_t skip, int32_t count);
// The next call of SYSNativeLock yields null.
void HostMemoryFailNextLock(void);
// Heap exhaustion under the allocator: the next `count` heap allocations it
// makes (after `skip` successful ones) fail.  SYSNativeAlloc makes two, the
// handle record and then the block.
void HostMemoryFailHeapAllocations(int32_t skip, int32_t count);
// Heap allocations of the allocator not yet released.
int32_t HostMemoryLiveHeapBlocks(void);
// Handles allocated and not yet freed.
int32_t HostMemoryLiveHandles(void);
// Calls seen since the last reset, by function.
typedef struct HostMemoryCalls {
  int32_t alloc, lock, unlock, free;
} HostMemoryCalls;
HostMemoryCalls HostMemoryCallCounts(void);
void HostMemoryReset(void);

#ifdef __cplusplus
}
#endif

#endif
