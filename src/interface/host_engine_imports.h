// The five functions the module imports from the host engine's libraries.
#ifndef WORDMARC_HOST_ENGINE_IMPORTS_H
#define WORDMARC_HOST_ENGINE_IMPORTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Movable memory: a handle from Alloc, its address from Lock.
void *SYSNativeAlloc(uint32_t size);
void *SYSNativeLock(void *handle);
int32_t SYSNativeUnlock(void *handle);
int32_t SYSNativeFree(void *handle);

// 0 when the option is set; then *size bytes of its value are at answer.
int32_t UTGetGlobalOption(int32_t option, void *answer, int32_t *size);

#ifdef __cplusplus
}
#endif

#endif
