// The file objects the module reads through: the HostFile slot table and
// the File behind it, which counts what the module asks of it, can keep a
// log of the calls and can be made to misbehave (wmh_file_faults) for
// tests, fuzzers and benchmarks.  Its kinds say where the bytes come from.
#ifndef WORDMARC_HOST_HOST_FILE_SLOTS_H
#define WORDMARC_HOST_HOST_FILE_SLOTS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "break_kind.h"
#include "common/status.h"
#include "file/call_log.h"
#include "file/file_faults.h"
#include "wordmarc.h"
#include "wordmarc_host_testing.h"

namespace wmhost {

class File {
 public:
  virtual ~File();
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  // The slot table the module calls.
  HostFile *host() { return &slots_.host; }
  // Bytes in the file, -1 when not known.
  virtual int64_t size() const = 0;
  // The byte at offset, without moving the module's position: any byte of a
  // file whose bytes the library holds or reads itself, the bytes of the
  // last reads of a caller's stream; -1 for any other.
  virtual int ByteAt(int64_t /*offset*/) const { return -1; }
  virtual bool holdsBytes() const { return false; }
  // Reads any byte of the file, from a judgement made once the module is done.
  using ByteReader = std::function<int(int64_t offset)>;
  // Calls look with a reader of any byte of the file and its size: the
  // file's own bytes, or a caller's stream read again through its seek and
  // read.  False (look not called, or its reads failed) when the bytes
  // cannot be had again.
  virtual bool LookBack(const std::function<void(const ByteReader &, int64_t size)> &look) const;
  // What caused the break reported while the module stood at position.
  wmformat::BreakSite ClassifyBreak(int32_t position) const {
    return wmformat::ClassifyBreak(position, [this](int64_t offset) { return ByteAt(offset); });
  }

  // How the file is named in messages: its path, "standard input", ...
  const std::string &name() const { return name_; }

  Status SetFaults(const wmh_file_faults &faults);
  const wmh_file_faults &faults() const { return faults_.settings(); }
  const wmh_file_counters &counters() const { return counters_; }
  void LogCalls(bool enable) { log_.Enable(enable); }
  const std::vector<wmh_file_call> &log() const { return log_.calls(); }
  // Position 0, counters, log and fault call numbers cleared.
  void Reset();

  // Failures of the file itself (not faults asked for), with the reason of
  // the first: a run that met one reports it.
  uint64_t realFailures() const { return realFailures_; }
  const std::string &failureReason() const { return failureReason_; }

  // The file's position as the module sees it through the slots.
  virtual int64_t position() const = 0;

  // Called once at destruction.
  void OnClose(std::function<void()> close) { onClose_ = std::move(close); }

 protected:
  explicit File(std::string name);
  // A read at the file's position of up to wanted bytes: false when it
  // failed, with the reason given to Fail.
  virtual bool DoRead(void *buffer, uint32_t wanted, uint32_t *placed) = 0;
  // whence WM_HOSTFILE_SEEK_SET or _END; false when it cannot be done.
  virtual bool DoSeek(int32_t whence, int64_t offset) = 0;
  virtual bool DoTell(int64_t *position) = 0;
  virtual void DoRewind() = 0;
  void Fail(std::string reason);

 private:
  struct Slots {
    HostFile host;  // first: the module's pointer is the address of Slots
    File *owner;
  };
  static File *Of(HostFile *f) { return reinterpret_cast<Slots *>(f)->owner; }
  static int32_t Read(HostFile *f, void *buffer, uint32_t wanted, uint32_t *count);
  static int32_t Seek(HostFile *f, int32_t whence, int32_t offset);
  static int32_t Tell(HostFile *f, int32_t *position);
  static int32_t Query(HostFile *f, int32_t code, intptr_t zero);
  static int32_t Seek64(HostFile *f, int32_t whence, int64_t offset);
  static int32_t Tell64(HostFile *f, int64_t *position);
  // A slot as the module calls it: whatever the slot throws (memory running
  // out) fails the call instead of unwinding through the module.
  template <auto kSlot, typename... Args>
  static int32_t Guarded(HostFile *f, Args... args) noexcept {
    try {
      return kSlot(f, args...);
    } catch (...) {
      Of(f)->Fail("out of memory");
      return -1;
    }
  }
  int32_t SeekCall(int kind, int32_t whence, int64_t offset);
  int32_t TellCall(int kind, int64_t *position);
  // Inline: the module calls the slots for every refill of its buffer.
  void Record(int kind, int32_t result, int64_t a, int64_t b, int64_t at) {
    if (result != 0) ++counters_.failures;
    if (log_.on()) log_.Add({kind, result, a, b, at});
  }
  // The position before a call, which only the log keeps.
  int64_t PositionToLog() const { return log_.on() ? position() : 0; }
  // The 64-bit slots as the faults offer them.
  void OfferPath();

  Slots slots_;
  std::string name_;
  FileFaults faults_;
  wmh_file_counters counters_{};
  CallLog log_;
  uint64_t realFailures_ = 0;
  std::string failureReason_;
  std::function<void()> onClose_;
};

}  // namespace wmhost

#endif
