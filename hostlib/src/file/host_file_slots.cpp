/*
 * Stands between the module's calls through the slot table and the file kinds that do the real
 * work. Each slot finds its File from the HostFile pointer, counts the call, lets the fault
 * settings fail or alter it, and otherwise hands it to DoRead, DoSeek or DoTell. The counters also
 * number the calls, which is how a fault picks the one it applies to, so they are raised before
 * the faults are asked. Both widths of seek share SeekCall and both widths of tell share TellCall,
 * so each pair has one numbering.
 */
#include "file/host_file_slots.h"

#include <cstring>
#include <type_traits>

namespace wmhost {

// Of casts the module's HostFile pointer back to the Slots around it, which relies on the first
// member of a standard-layout struct sharing the struct's address.
static_assert(std::is_standard_layout_v<HostFile>);

File::File(std::string name) : name_(std::move(name)) {
  std::memset(&slots_.host, 0, sizeof slots_.host);
  slots_.owner = this;
  slots_.host.read = &Guarded<&Read, void *, uint32_t, uint32_t *>;
  slots_.host.seek = &Guarded<&Seek, int32_t, int32_t>;
  slots_.host.tell = &Guarded<&Tell, int32_t *>;
  slots_.host.query = &Guarded<&Query, int32_t, intptr_t>;
  OfferPath();
}

File::~File() {
  // The base destructor runs after those of the derived kinds, so the callback comes when their
  // own members are already gone.
  if (onClose_) onClose_();
}

void File::OfferPath() {
  slots_.host.seek64 = faults_.offersSeek64() ? &Guarded<&Seek64, int32_t, int64_t> : nullptr;
  slots_.host.tell64 = faults_.offersTell64() ? &Guarded<&Tell64, int64_t *> : nullptr;
}

Status File::SetFaults(const wmh_file_faults &faults) {
  const Status set = faults_.Set(faults, holdsBytes());
  // The slot table holds plain pointers, so a changed path shows only once they are set again;
  // refused settings leave the table as it was.
  if (set.ok()) OfferPath();
  return set;
}

void File::Reset() {
  counters_ = {};
  faults_.Restart();
  log_.Clear();
  DoRewind();
}

bool File::LookBack(const std::function<void(const ByteReader &, int64_t size)> &look) const {
  if (!holdsBytes()) return false;
  look([this](int64_t offset) { return ByteAt(offset); }, size());
  return true;
}

void File::Fail(std::string reason) {
  // Later failures are often consequences of the first, so they are counted but do not replace its
  // reason.
  if (realFailures_++ == 0) failureReason_ = std::move(reason);
}

int32_t File::Read(HostFile *f, void *buffer, uint32_t wanted, uint32_t *count) {
  File *self = Of(f);
  wmh_file_counters &c = self->counters_;
  FileFaults &faults = self->faults_;
  const int64_t at = self->PositionToLog();
  const uint64_t call = ++c.reads;
  c.bytes_requested += wanted;
  if (call == 1) {
    c.first_read_size = wanted;
  } else if (wanted != c.first_read_size) {
    ++c.reads_of_other_sizes;
  }
  if (buffer == nullptr || count == nullptr) {
    ++c.bad_arguments;
    self->Record(WMH_FILE_READ, -1, wanted, 0, at);
    return -1;
  }
  faults.PoisonFirst(buffer, wanted, call);
  uint32_t placed = 0;
  // The fault is asked first, so a read made to fail never reaches DoRead and leaves the file's
  // position where it was.
  if (faults.FailsRead(call) || !self->DoRead(buffer, faults.Allowed(wanted), &placed)) {
    *count = faults.failedReadCount();
    self->Record(WMH_FILE_READ, -1, wanted, 0, at);
    return -1;
  }
  // Counts what was really placed, and the log entry does the same, even when the count given to
  // the module is overstated.
  c.bytes_placed += placed;
  *count = faults.Reported(call, wanted, placed);
  self->Record(WMH_FILE_READ, 0, wanted, placed, at);
  return 0;
}

int32_t File::SeekCall(int kind, int32_t whence, int64_t offset) {
  const int64_t at = PositionToLog();
  const uint64_t call = ++counters_.seeks;
  if (kind == WMH_FILE_SEEK64) ++counters_.seeks64;
  int32_t result = 0;
  // A seek refused here or for its whence does not reach DoSeek, yet it has used up a call number
  // and is logged as a failure.
  if (faults_.FailsSeek(call)) {
    result = -1;
  } else if (whence != WM_HOSTFILE_SEEK_SET && whence != WM_HOSTFILE_SEEK_END) {
    result = -1;  // no other whence exists
  } else if (!DoSeek(whence, offset)) {
    result = -1;
  }
  Record(kind, result, whence, offset, at);
  return result;
}

int32_t File::TellCall(int kind, int64_t *position) {
  const int64_t at = PositionToLog();
  const uint64_t call = ++counters_.tells;
  if (kind == WMH_FILE_TELL64) ++counters_.tells64;
  int64_t p = 0;
  if (faults_.FailsTell(call) || !DoTell(&p)) {
    Record(kind, -1, 0, -1, at);
    return -1;  // and stores nothing
  }
  *position = p + faults_.tellSkew();
  Record(kind, 0, 0, *position, at);
  return 0;
}

int32_t File::Seek(HostFile *f, int32_t whence, int32_t offset) {
  return Of(f)->SeekCall(WMH_FILE_SEEK, whence, offset);
}

int32_t File::Seek64(HostFile *f, int32_t whence, int64_t offset) {
  return Of(f)->SeekCall(WMH_FILE_SEEK64, whence, offset);
}

int32_t File::Tell(HostFile *f, int32_t *position) {
  File *self = Of(f);
  // TellCall is not reached without a place to store the result, so the call is counted here and
  // later tells keep their numbers.
  if (position == nullptr) {
    ++self->counters_.tells;
    ++self->counters_.bad_arguments;
    self->Record(WMH_FILE_TELL, -1, 0, -1, self->position());
    return -1;
  }
  // The 64-bit local takes the result first, so a failed tell leaves the caller's variable
  // untouched.
  int64_t p = 0;
  const int32_t result = self->TellCall(WMH_FILE_TELL, &p);
  if (result == 0) *position = static_cast<int32_t>(p);
  return result;
}

int32_t File::Tell64(HostFile *f, int64_t *position) {
  File *self = Of(f);
  if (position == nullptr) {
    ++self->counters_.tells;
    ++self->counters_.tells64;
    ++self->counters_.bad_arguments;
    self->Record(WMH_FILE_TELL64, -1, 0, -1, self->position());
    return -1;
  }
  return self->TellCall(WMH_FILE_TELL64, position);
}

int32_t File::Query(HostFile *f, int32_t code, intptr_t zero) {
  File *self = Of(f);
  ++self->counters_.queries;
  // A nonzero last argument is only counted; the query is still answered by its code.
  if (zero != 0) ++self->counters_.bad_arguments;
  const int32_t answer =
      code == WM_HOSTFILE_QUERY_64BIT ? self->faults_.queryAnswer() : kQueryAnswerNo;
  // An answer is not a failure, whatever it says.
  if (self->log_.on()) self->log_.Add({WMH_FILE_QUERY, answer, code, 0, self->position()});
  return answer;
}

}  // namespace wmhost
