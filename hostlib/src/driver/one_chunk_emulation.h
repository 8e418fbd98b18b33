// WMH_POLICY_AS_ONE_CHUNK: a reading stopped at breaks made to look like one
// chunk.  At each stop it does what a paragraph break does when decoding
// goes on (the region ended, the indent reset, the saved state's tab count
// and indent cleared); it keeps from the sink the next chunk start's
// repetition of attributes, spacing, indent and tab stops; and it says where
// a stop is safe: where a chunk start would read the tab table in force as
// it is in force, or where there is no table and nothing a chunk start
// would clear.
#ifndef WORDMARC_HOST_ONE_CHUNK_EMULATION_H
#define WORDMARC_HOST_ONE_CHUNK_EMULATION_H

#include <cstdint>
#include <vector>

#include "common/sink.h"
#include "file/host_file_slots.h"
#include "module/module.h"

namespace wmhost {

class OneChunkEmulation {
 public:
  // active: the policy is WMH_POLICY_AS_ONE_CHUNK; otherwise nothing is kept
  // from the sink and nothing is done at a stop.
  OneChunkEmulation(bool active, const ModuleEntries &entries, const File &file)
      : active_(active), entries_(entries), file_(file) {}

  bool active() const { return active_; }

  // A call no chunk start makes (characters, a special, a failure, a
  // break): everything after it is delivered.
  void OtherCall() { chunkStart_ = ChunkStart::kNone; }
  // Before Repeats, for every tab stop and property the module reports.
  void TabStopReported(int32_t position) {
    if (active_) tabsBeingSet_.push_back(position);
  }
  void PropertyReported(int32_t selector, int32_t a, ProcBlock *proc);
  // True when the call (routine SO_EMIT_TAB_STOP, SO_SET_SPACING or
  // SO_SET_PROPERTY) repeats what one chunk has already delivered.
  bool Repeats(int32_t routine, int32_t selector, int32_t b);

  // At a break that ends its record: whether the module, stopped here, goes
  // on as one chunk would.
  bool StopKeepsState(ProcBlock *proc) const;
  // After the read stopped at a break of kind: the sink gets what one chunk
  // would have delivered after the break, and state what one chunk would
  // hold.  True when state must be given back to the module.
  bool AtStop(BreakKind kind, WmSavedState &state, Sink &sink);

 private:
  enum class ChunkStart { kNone, kReopens, kIndent, kTabSet, kInTabSet };
  void TrackTabSet(int32_t selector, ProcBlock *proc);

  const bool active_;
  const ModuleEntries &entries_;
  const File &file_;
  // A region the module reported begun, and the repetitions of the next
  // chunk start still to be kept from the sink.
  bool regionOpen_ = false;
  ChunkStart chunkStart_ = ChunkStart::kNone;
  bool chunkStartHasTabSet_ = false;
  // The tab stops in force (the positions of the last set the module
  // reported), and what a chunk start would read again from the bytes of
  // the tab table in force, taken while the module had just read them.  A
  // table that crosses the end of its record or of the file reads again
  // otherwise than it first read.
  struct TableReread {
    int32_t position = 0;       // the table's count byte; 0 none taken
    bool known = false;         // every byte of it was at hand
    bool keepsColumns = false;  // a count of 0: the stops in force stay
    std::vector<int32_t> tabs;
  };
  std::vector<int32_t> tabsInForce_, tabsBeingSet_;
  TableReread reread_;
};

}  // namespace wmhost

#endif
