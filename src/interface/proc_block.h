// The filter block's life through the host's memory handles, and its
// routine slots.
#ifndef WORDMARC_PROC_BLOCK_H
#define WORDMARC_PROC_BLOCK_H

#include <cstdint>

#include "wordmarc.h"
#include "wordmarc_layout.h"

namespace wm {

// A zeroed block, locked for its whole life, or null.
ProcBlock *AllocateProcBlock();
// Unlocks and frees the block's handle; a block without one is left alone.
void FreeProcBlock(ProcBlock *proc);
// The routine under a registrable ID, the no-op for a null routine.
void RegisterRoutine(ProcBlock *proc, uint16_t id, SORoutine routine);
// Every slot to the no-op routine.
void FillDefaultRoutines(ProcBlock *proc);

}  // namespace wm

#endif
