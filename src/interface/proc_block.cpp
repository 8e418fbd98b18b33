// Filter block allocation and routine registration.
#include "interface/proc_block.h"

#include <cstring>

#include "native_memory.h"

namespace wm {
namespace {

// The no-op stands in with whatever argument list its ID has; it answers
// SO_BREAK_GO_ON.
SORoutine NoOp() { return reinterpret_cast<SORoutine>(&SODummy); }

}  // namespace

ProcBlock *AllocateProcBlock() {
  void *handle = SYSNativeAlloc(sizeof(ProcBlock));
  if (handle == nullptr) return nullptr;
  auto *proc = static_cast<ProcBlock *>(SYSNativeLock(handle));
  if (proc == nullptr) {
    SYSNativeFree(handle);
    return nullptr;
  }
  std::memset(proc, 0, sizeof(ProcBlock));
  proc->nativeHandle = handle;
  return proc;
}

void FreeProcBlock(ProcBlock *proc) {
  void *handle = proc->nativeHandle;  // the block is not touched after the unlock
  if (handle == nullptr) return;
  SYSNativeUnlock(handle);
  SYSNativeFree(handle);
}

void RegisterRoutine(ProcBlock *proc, uint16_t id, SORoutine routine) {
  if (routine == nullptr) routine = NoOp();
  const int slot = RoutineSlot(id);
  if (slot < 0) return;
  proc->slots[slot] = routine;
}

void FillDefaultRoutines(ProcBlock *proc) {
  for (SORoutine &slot : proc->slots) slot = NoOp();
}

}  // namespace wm
