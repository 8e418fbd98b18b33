// The floor of the interface, as a module of its own: the least a filter
// module can do to hand a document to its host.  Its VwStreamRead reads the
// file in buffer-sized reads until a read delivers nothing, takes the record
// framing apart and calls the host's character routine once per content
// byte, then reports the end of the document.  The buffer size comes from
// option WM_OPTION_BUFFER_KB as the module's does.  A host drives it through
// the host library as it drives the module, so that the two cost the host
// the same per character.
#ifndef WORDMARC_BENCH_FLOOR_MODULE_H
#define WORDMARC_BENCH_FLOOR_MODULE_H

#include <cstdint>

#include "wordmarc.h"

namespace wmbench {

// Fills the first WM_RTN_SET_SO_RTN + 1 entries of the table, as VwGetRtns does.
void FloorGetRtns(RoutineTable *table, uint16_t count);

}  // namespace wmbench

#endif
