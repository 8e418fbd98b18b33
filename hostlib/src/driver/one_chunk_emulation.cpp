#include "driver/one_chunk_emulation.h"

#include "wordmarc_format.h"

namespace wmhost {

void OneChunkEmulation::PropertyReported(int32_t selector, int32_t a, ProcBlock *proc) {
  if (selector == SO_PROPERTY_REGION) regionOpen_ = a == SO_REGION_BEGIN;
  if (active_ && (selector == SO_PROPERTY_TAB_SET_BEGIN || selector == SO_PROPERTY_TAB_SET_END))
    TrackTabSet(selector, proc);
}

bool OneChunkEmulation::StopKeepsState(ProcBlock *proc) const {
  WmSavedState state;
  entries_.getData(&state, proc);
  if (state.tabTablePos != 0) {
    // The chunk start reads the table again: go on unless it gives the
    // stops in force.
    return reread_.position == state.tabTablePos && reread_.known &&
           (reread_.keepsColumns || reread_.tabs == tabsInForce_);
  }
  // Without a tab table a chunk start clears the alignment characters and the
  // decimal-tab marks, which one chunk keeps: go on while there are any.
  for (uint8_t c : state.alignChars) {
    if (c != 0) return false;
  }
  for (uint8_t bits : state.decimalTabBits) {
    if (bits != 0) return false;
  }
  return true;
}

void OneChunkEmulation::TrackTabSet(int32_t selector, ProcBlock *proc) {
  if (selector == SO_PROPERTY_TAB_SET_BEGIN) {
    tabsBeingSet_.clear();
    return;
  }
  tabsInForce_.swap(tabsBeingSet_);
  WmSavedState state;
  entries_.getData(&state, proc);
  if (state.tabTablePos == 0 || state.tabTablePos == reread_.position) return;
  // A new table: as the chunk start reads it, its count byte and that many
  // pairs of bytes straight from the file.
  reread_ = TableReread{};
  reread_.position = state.tabTablePos;
  const int count = file_.ByteAt(state.tabTablePos);
  if (count < 0) return;
  reread_.keepsColumns = count == 0;
  for (int k = 0; k < count; ++k) {
    const int hi = file_.ByteAt(int64_t{state.tabTablePos} + 1 + 2 * k);
    const int lo = file_.ByteAt(int64_t{state.tabTablePos} + 2 + 2 * k);
    if (hi < 0 || lo < 0) return;
    if (k < wmformat::kMaxTabStops) {
      reread_.tabs.push_back(
          static_cast<int32_t>(static_cast<uint32_t>(hi * 256 + lo) * wmformat::kTwipsPerColumn));
    }
  }
  reread_.known = true;
}

bool OneChunkEmulation::Repeats(int32_t routine, int32_t selector, int32_t b) {
  const bool property = routine == SO_SET_PROPERTY;
  switch (chunkStart_) {
    case ChunkStart::kNone: return false;
    case ChunkStart::kReopens:
      if (property && selector == SO_PROPERTY_ATTRIBUTE && b == SO_ATTRIBUTE_OPEN) return true;
      if (routine == SO_SET_SPACING) {
        chunkStart_ = ChunkStart::kIndent;
        return true;
      }
      break;
    case ChunkStart::kIndent:
      if (property && selector == SO_PROPERTY_INDENT) {
        chunkStart_ = chunkStartHasTabSet_ ? ChunkStart::kTabSet : ChunkStart::kNone;
        return true;
      }
      break;
    case ChunkStart::kTabSet:
      if (property && selector == SO_PROPERTY_TAB_SET_BEGIN) {
        chunkStart_ = ChunkStart::kInTabSet;
        return true;
      }
      break;
    case ChunkStart::kInTabSet:
      if (routine == SO_EMIT_TAB_STOP) return true;
      if (property && selector == SO_PROPERTY_TAB_SET_END) {
        chunkStart_ = ChunkStart::kNone;
        return true;
      }
      break;
  }
  chunkStart_ = ChunkStart::kNone;  // not the shape of a chunk start: deliver from here on
  return false;
}

bool OneChunkEmulation::AtStop(BreakKind kind, WmSavedState &state, Sink &sink) {
  bool restore = false;
  // At a page break the module has done all this before the break.
  if (kind != BreakKind::kPage) {
    // What a paragraph break does after the break when decoding goes on.
    if (regionOpen_) sink.Property(SO_PROPERTY_REGION, SO_REGION_END, 0, 0);
    if (state.indentTwips != 0) sink.Property(SO_PROPERTY_INDENT, 0, 0, 0);
    regionOpen_ = false;
    state.tabCount = 0;
    state.indentTwips = 0;
    restore = true;
  }
  chunkStart_ = ChunkStart::kReopens;
  chunkStartHasTabSet_ = state.tabTablePos != 0;
  return restore;
}

}  // namespace wmhost
