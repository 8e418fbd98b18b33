// The table of entry points, and the entry points with nothing to do.
#include "wordmarc.h"

namespace {

template <typename Fn>
void *Entry(Fn fn) {
  return reinterpret_cast<void *>(fn);
}

void SetNull(RoutineTable *table, int first, int last) {
  for (int i = first; i <= last; ++i) table->entries[i] = nullptr;
}

}  // namespace

// 36 pointers of 8 bytes, as 64-bit hosts see it (4 bytes in the WebAssembly build).
#if UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(RoutineTable) == 288);
#endif

extern "C" {

void VwGetRtns(RoutineTable *table, uint16_t count) {
  if (table == nullptr) return;
  SetNull(table, 34, 35);
  if (count == 0) return;
  void **e = table->entries;
  e[WM_RTN_STREAM_OPEN] = Entry(&VwStreamOpen);
  e[WM_RTN_STREAM_SECTION] = Entry(&VwStreamSection);
  e[WM_RTN_STREAM_READ] = Entry(&VwStreamRead);
  e[WM_RTN_STREAM_TELL] = Entry(&VwStreamTell);
  e[WM_RTN_STREAM_SEEK] = Entry(&VwStreamSeek);
  e[WM_RTN_GET_INFO] = Entry(&VwGetInfo);
  e[WM_RTN_GET_DATA] = Entry(&VwGetData);
  e[WM_RTN_SET_DATA] = Entry(&VwSetData);
  e[WM_RTN_LOCAL_UP] = Entry(&VwLocalUp);
  e[WM_RTN_LOCAL_DOWN] = Entry(&VwLocalDown);
  e[WM_RTN_ALLOC_PROC] = Entry(&VwAllocProc);
  e[WM_RTN_FREE_PROC] = Entry(&VwFreeProc);
  e[WM_RTN_SET_USER] = Entry(&VwSetUser);
  e[WM_RTN_SET_SO_RTN] = Entry(&VwSetSoRtn);
  e[WM_RTN_STREAM_CLOSE] = Entry(&VwStreamClose);
  SetNull(table, 15, 16);
  e[WM_RTN_STREAM_READ_RECORD] = Entry(&VwStreamReadRecord);
  if (count <= 18) return;
  e[WM_RTN_DO_SPECIAL] = Entry(&VwDoSpecial);
  if (count <= 22) return;
  SetNull(table, 19, 22);
  if (count <= 29) return;
  SetNull(table, 23, 33);
}

void VwStreamReadRecord(void) {}
int32_t VwDoSpecial(void) { return 0; }
void VwGetSectionDataFunc(void) {}
void VwSetSectionDataFunc(void) {}

}  // extern "C"
