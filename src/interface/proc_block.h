// The per-document filter block: decoder state, routine slots, user values.
#ifndef WORDMARC_PROC_BLOCK_H
#define WORDMARC_PROC_BLOCK_H

#include <cstddef>
#include <cstdint>

#include "decoder/decoder_state.h"
#include "wordmarc.h"

inline constexpr int kRoutineSlotCount = 146;

struct ProcBlock {
  wm::DecoderState state;  // first, so the saved state is the block's first 156 bytes
  uint8_t slotAlignPad[4];
  SORoutine slots[kRoutineSlotCount];
  uint64_t user1;
  uint64_t user2;
  void *nativeHandle;
  uint8_t reserved[24];
};

// The published layout is that of 64-bit hosts.  The 32-bit WebAssembly
// build links the module and its host into one program, where pointers are
// 4 bytes on both sides and the block is smaller.
#if UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(ProcBlock) == WM_PROC_BLOCK_SIZE);
static_assert(sizeof(SORoutine) == 8);
#endif
static_assert(offsetof(ProcBlock, state) == 0);
static_assert(offsetof(ProcBlock, slots) % 8 == 0);

namespace wm {

// Slot of a registrable routine ID (1-118, 121-148), or -1 when it owns none.
constexpr int RoutineSlot(uint16_t id) {
  if (id >= 1 && id <= 118) return id - 1;
  if (id >= 121 && id <= 148) return id - 3;
  return -1;
}

static_assert(RoutineSlot(148) == kRoutineSlotCount - 1);
static_assert(RoutineSlot(119) == -1 && RoutineSlot(120) == -1 && RoutineSlot(0) == -1);

// Every slot to the no-op routine.
void FillDefaultRoutines(ProcBlock *proc);

}  // namespace wm

#endif
