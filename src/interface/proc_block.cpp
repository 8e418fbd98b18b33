// Filter block allocation, user values and routine registration.
#include "interface/proc_block.h"

#include <cstring>

#include "interface/host_engine_imports.h"

namespace wm {

void FillDefaultRoutines(ProcBlock *proc) {
  if (proc == nullptr) return;
  // The no-op stands in with whatever argument list its ID has; it answers 0.
  for (SORoutine &slot : proc->slots) slot = reinterpret_cast<SORoutine>(&SODummy);
}

}  // namespace wm

extern "C" {

int32_t SODummy(void) { return 0; }

ProcBlock *VwAllocProc(void) {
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

void VwFreeProc(ProcBlock *proc) {
  if (proc == nullptr) return;
  void *handle = proc->nativeHandle;  // the block is not touched after the unlock
  if (handle == nullptr) return;
  SYSNativeUnlock(handle);
  SYSNativeFree(handle);
}

void VwSetUser(uint64_t user1, uint64_t user2, ProcBlock *proc) {
  if (proc == nullptr) return;
  proc->user1 = user1;
  proc->user2 = user2;
}

void VwSetSoRtn(uint16_t id, SORoutine routine, ProcBlock *proc) {
  if (proc == nullptr) return;
  if (routine == nullptr) routine = reinterpret_cast<SORoutine>(&SODummy);
  const int slot = wm::RoutineSlot(id);
  if (slot < 0) return;
  proc->slots[slot] = routine;
}

}  // extern "C"
