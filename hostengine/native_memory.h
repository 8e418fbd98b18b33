// The host engine's movable-memory functions, as its memory library
// provides them: a handle from Alloc, the handle's memory from Lock.
#ifndef WORDMARC_NATIVE_MEMORY_H
#define WORDMARC_NATIVE_MEMORY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void *SYSNativeAlloc(uint32_t size);
void *SYSNativeLock(void *handle);
int32_t SYSNativeUnlock(void *handle);
int32_t SYSNativeFree(void *handle);

#ifdef __cplusplus
}
#endif

#endif
