// The test instruments of wordmarc_host_testing.h, in the static test build
// only: the installed library has none of them.
#include "api/handles.h"
#include "api/support.h"
#include "wordmarc_host_testing.h"

using namespace wmhapi;

extern "C" {

// Copies the routine table into the caller's *table; with either pointer null nothing is written,
// and *table keeps what it held.
void wmh_module_entry_table(const wmh_module *module, RoutineTable *table) {
  if (module != nullptr && table != nullptr) *table = module->module->table();
}

HostFile *wmh_file_host(wmh_file *file) { return file != nullptr ? file->file->host() : nullptr; }

void wmh_file_reset(wmh_file *file) {
  if (file != nullptr) file->file->Reset();
}

int wmh_file_set_faults(wmh_file *file, const wmh_file_faults *faults, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (file == nullptr || faults == nullptr)
      return Report(error, WMH_ERR_ARGUMENT, "no file or no faults");
    // SizedIn fills known from zero, so a caller's shorter struct leaves the later fields at zero.
    // A longer one with nonzero bytes past the known fields is refused before SetFaults is
    // reached, leaving the file as it was.
    wmh_file_faults known;
    const wmhost::Status given = SizedIn(faults, known, "wmh_file_faults");
    if (!given.ok()) return Report(error, given);
    return Report(error, file->file->SetFaults(known));
  });
}

void wmh_file_counters_of(const wmh_file *file, wmh_file_counters *counters) {
  if (file != nullptr && counters != nullptr) *counters = file->file->counters();
}

void wmh_file_log_calls(wmh_file *file, int enable) {
  if (file != nullptr) file->file->LogCalls(enable != 0);
}

size_t wmh_file_call_count(const wmh_file *file) {
  return file != nullptr ? file->file->log().size() : 0;
}

// Valid indexes run from 0 to wmh_file_call_count less one: a log of 3 calls answers for 0, 1 and
// 2, and 3 gives WMH_ERR_ARGUMENT with *call untouched.
int wmh_file_call_at(const wmh_file *file, size_t index, wmh_file_call *call) {
  if (file == nullptr || call == nullptr || index >= file->file->log().size())
    return WMH_ERR_ARGUMENT;
  *call = file->file->log()[index];
  return WMH_OK;
}

size_t wmh_file_call_text(const wmh_file_call *call, char *buffer, size_t size) {
  return call != nullptr ? CopyOut(wmhost::CallText(*call), buffer, size) : 0;
}

}  // extern "C"
