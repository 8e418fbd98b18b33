// Stand-in for the host engine's global option store.
#ifndef WORDMARC_HOST_OPTIONS_H
#define WORDMARC_HOST_OPTIONS_H

#include <stdint.h>

#include "global_options.h"
#include "wordmarc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The module's input buffer option, by the stand-in's older name. */
#define HOST_OPTION_BUFFER_KB WM_OPTION_BUFFER_KB

// Sets an option's value (at most 16 bytes); UTGetGlobalOption answers 0 for it.
void UTSetGlobalOption(int32_t option, const void *value, int32_t size);
// Removes an option; UTGetGlobalOption answers nonzero for it.
void UTClearGlobalOption(int32_t option);
// The common case: WM_OPTION_BUFFER_KB as a 32-bit number of kilobytes.
void UTSetBufferSizeKb(uint32_t kilobytes);
// Calls of UTGetGlobalOption since the last clear of all options.
int32_t UTGetGlobalOptionCalls(void);
void UTClearAllGlobalOptions(void);

#ifdef __cplusplus
}
#endif

#endif
