// The filter block as the module lays it out: the decoder state at its head,
// whose leading part is the published WmSavedState, then the routine slots,
// the user values, the host's memory handle and the stream of the chunk
// under way.  The module is built on this header, and the tests and fuzz
// hosts that look inside a block use it rather than describing the block
// again.  Hosts do not: only the saved state's layout is theirs to rely on.
#ifndef WORDMARC_LAYOUT_H
#define WORDMARC_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "wordmarc.h"
#include "wordmarc_format.h"

namespace wm {

// Everything the decoder remembers about one document.
struct DecoderState {
  WmSavedState saved;  // all that is carried from one chunk to the next
  // Scratch that every chunk rebuilds or resets.
  int32_t tabColumns[wmformat::kMaxTabStops];  // columns of 144 twips; the first -1 ends them
  int16_t recordLeft;                          // bytes left in the record, trailer included
  uint8_t scratchReserved[14];
};

// Slot of a registrable routine ID, or -1 when it owns none.
constexpr int RoutineSlot(uint16_t id) {
  if (id >= SO_ID_FIRST && id <= SO_ID_LOW_LAST) return id - SO_ID_FIRST;
  if (id >= SO_ID_HIGH_FIRST && id <= SO_ID_LAST)
    return id - SO_ID_HIGH_FIRST + (SO_ID_LOW_LAST - SO_ID_FIRST + 1);
  return -1;
}

}  // namespace wm

struct ProcBlock {
  wm::DecoderState state;  // first, so that the saved state opens the block
  uint8_t slotAlignPad[4];
  SORoutine slots[SO_ROUTINE_SLOTS];
  uint64_t user1;
  uint64_t user2;
  void *nativeHandle;  // set by VwAllocProc, read by VwFreeProc
  // The stream of the VwStreamRead call under way on this block, or null: a
  // VwSetData call meanwhile marks it changed, as a seek would.
  InputStream *decodingStream;
  uint8_t reserved[16];
};

// ---- the published saved state: these offsets never move -----------------

static_assert(sizeof(WmSavedState) == WM_SAVED_STATE_SIZE);
static_assert(offsetof(WmSavedState, formatPos) == 0);
static_assert(offsetof(WmSavedState, tabTablePos) == 4);
static_assert(offsetof(WmSavedState, attr2Open) == 8);
static_assert(offsetof(WmSavedState, attr4Open) == 9);
static_assert(offsetof(WmSavedState, attr11Open) == 10);
static_assert(offsetof(WmSavedState, attr10Open) == 11);
static_assert(offsetof(WmSavedState, attr3Open) == 12);
static_assert(offsetof(WmSavedState, tabCount) == 14);
static_assert(offsetof(WmSavedState, pageBreakArmed) == 16);
static_assert(offsetof(WmSavedState, spacingHalfLines) == 18);
static_assert(offsetof(WmSavedState, leftMargin) == 20);
static_assert(offsetof(WmSavedState, rightMargin) == 24);
static_assert(offsetof(WmSavedState, indentTwips) == 28);
static_assert(offsetof(WmSavedState, alignChars) == 32);
static_assert(offsetof(WmSavedState, decimalTabBits) == 132);
static_assert(sizeof(WmSavedState::alignChars) == wmformat::kMaxTabStops);
static_assert(sizeof(WmSavedState::decimalTabBits) == wmformat::kDecimalTabBytes);

// ---- the decoder state and the block ----------------------------------------

static_assert(sizeof(wm::DecoderState) == WM_DECODER_STATE_SIZE);
static_assert(offsetof(wm::DecoderState, saved) == 0);
static_assert(offsetof(wm::DecoderState, tabColumns) == WM_SAVED_STATE_SIZE,
              "everything carried between chunks lies in the saved part");

// The published layout is that of 64-bit hosts.  The 32-bit WebAssembly
// build links the module and its host into one program, where pointers are
// 4 bytes on both sides and the block is smaller.
#if UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(ProcBlock) == WM_PROC_BLOCK_SIZE);
static_assert(sizeof(SORoutine) == 8);
#endif
static_assert(offsetof(ProcBlock, state) == 0);
static_assert(offsetof(ProcBlock, slots) % 8 == 0);

static_assert(wm::RoutineSlot(SO_ID_FIRST) == 0);
static_assert(wm::RoutineSlot(SO_ID_LAST) == SO_ROUTINE_SLOTS - 1);
static_assert(wm::RoutineSlot(SO_ID_LOW_LAST) + 1 == wm::RoutineSlot(SO_ID_HIGH_FIRST));
static_assert(wm::RoutineSlot(0) == -1 && wm::RoutineSlot(SO_ID_LOW_LAST + 1) == -1 &&
              wm::RoutineSlot(SO_ID_HIGH_FIRST - 1) == -1 && wm::RoutineSlot(SO_ID_LAST + 1) == -1);

#endif
