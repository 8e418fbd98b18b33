// The host engine's global options, as its option library provides them.
#ifndef WORDMARC_GLOBAL_OPTIONS_H
#define WORDMARC_GLOBAL_OPTIONS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 0 when the option is set; then its value is at answer, at most *size
// bytes of it, and *size is set to the value's whole size.
int32_t UTGetGlobalOption(int32_t option, void *answer, int32_t *size);

#ifdef __cplusplus
}
#endif

#endif
