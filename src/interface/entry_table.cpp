// The table of entry points and its count rules.
#include "interface/entry_table.h"

namespace wm {
namespace {

// Fills the host's routine table with entry point addresses in tiers set by count. Each threshold
// passed adds a further stretch, and entries beyond the last tier reached stay as the host had
// them, apart from the closing nulls. SetNull's range includes its last index.
template <typename Fn>
void *Entry(Fn fn) {
  return reinterpret_cast<void *>(fn);
}

void SetNull(RoutineTable *table, int first, int last) {
  for (int i = first; i <= last; ++i) table->entries[i] = nullptr;
}

}  // namespace

// Pointers of 8 bytes, as 64-bit hosts see it (4 bytes in the WebAssembly build).
#if UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(RoutineTable) == WM_RTNS_ENTRY_COUNT * 8);
#endif

void FillRoutineTable(RoutineTable *table, uint16_t count) {
  // Written before count is looked at, so even a count of 0 needs a table that reaches
  // WM_RTN_ALWAYS_NULL_LAST.
  SetNull(table, WM_RTN_ALWAYS_NULL_FIRST, WM_RTN_ALWAYS_NULL_LAST);
  if (count < WM_RTNS_COUNT_BASIC) return;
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
  SetNull(table, WM_RTN_GAP_FIRST, WM_RTN_GAP_LAST);
  e[WM_RTN_STREAM_READ_RECORD] = Entry(&VwStreamReadRecord);
  // A count between two thresholds acts as the lower one: WM_RTNS_COUNT_SPECIAL - 1 leaves the
  // WM_RTN_DO_SPECIAL entry untouched.
  if (count < WM_RTNS_COUNT_SPECIAL) return;
  e[WM_RTN_DO_SPECIAL] = Entry(&VwDoSpecial);
  if (count < WM_RTNS_COUNT_EXTENDED) return;
  SetNull(table, WM_RTN_EXTENDED_FIRST, WM_RTN_EXTENDED_LAST);
  if (count < WM_RTNS_COUNT_ALL) return;
  SetNull(table, WM_RTN_REMAINING_FIRST, WM_RTN_REMAINING_LAST);
}

}  // namespace wm
