// Saving and restoring the decoder state between chunks; the section.
#include <cstring>

#include "interface/output_routines.h"

extern "C" {

void VwGetData(void *save, ProcBlock *proc) {
  if (save == nullptr || proc == nullptr) return;
  std::memcpy(save, &proc->state, wm::kSavedStateSize);
}

void VwSetData(const void *save, ProcBlock *proc) {
  if (save == nullptr || proc == nullptr) return;
  std::memcpy(&proc->state, save, wm::kSavedStateSize);
}

int32_t VwStreamSection(InputStream *, ProcBlock *proc) {
  if (proc != nullptr) wm::DeclareSection(proc);
  return 0;
}

void VwStreamClose(void) {}

}  // extern "C"
