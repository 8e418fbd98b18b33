// The driver: one document through the module the way a host engine drives
// it (filter block, stream over the file object, the output routines, open,
// section, reads until the end-of-document break), with a break policy,
// a hook at each stop and one guard on the read loop.  The emulation of one
// chunk over a stopped reading is OneChunkEmulation's.
#ifndef WORDMARC_HOST_SESSION_H
#define WORDMARC_HOST_SESSION_H

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/sink.h"
#include "common/status.h"
#include "driver/one_chunk_emulation.h"
#include "file/host_file_slots.h"
#include "module/module.h"

namespace wmhost {

// The second user value the library registers unless told otherwise.
inline constexpr uint64_t kUser2 = 0x5755484F53543232ull;

struct RunOptions {
  int policy = WMH_POLICY_ONE_CHUNK;  // WMH_POLICY_DEFAULT counts as one chunk
  int check = 0;                      // WMH_CHECK_* bits
  bool charsOneByOne = false;         // each character delivered during its own call
  uint32_t maxReads = 0;              // 0: no limit
  uint64_t user2 = kUser2;
  // WMH_POLICY_SCRIPTED: the answer to break number index of type and kind.
  std::function<uint16_t(int64_t index, int32_t type, BreakKind kind)> answer;
  // After each read that stopped before the end; false ends the run.
  std::function<bool(wmh_stop &stop)> onStop;
};

class Session {
 public:
  Session(const Module &module, File &file, Sink &sink, RunOptions options);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // Open, then reads until the end, then the sink's Finish.
  Status Run();
  // Block, stream, routines, open and section; WMH_ERR_NOT_A_DOCUMENT after
  // the open event when the module refused the file.
  Status Open();
  // One VwStreamRead and what the policy does at its stop.
  Status ReadChunk();
  bool ended() const { return ended_; }

  // For a host that calls the module's entry points itself between the
  // driver's reads, as the module's own tests do: the block, the stream
  // over the file and the registration of Open, and nothing called yet.
  // Open cannot follow.
  Status Attach();
  // Registers the output routines and the user values on a block: Attach
  // does it on the session's own, a host may do it on a block of its own.
  void RegisterOn(ProcBlock *proc);
  // After Attach, or after the end once the host moved the stream back
  // itself: reads from where the stream stands to the end-of-document
  // break, with the policy, the stop hook and the guard of Run.
  Status ReadOn();
  // The same for one VwStreamRead: a host that acts between reads, such as
  // a fuzzer, reads chunk by chunk this way.
  Status ReadOnce();
  // Releases the stream and the block now rather than at destruction;
  // WMH_ERR_MODULE when the module hands back another file than it was given.
  Status Close();
  const wmh_run_result &result() const { return result_; }

  // During an output routine call: where the module stands.
  int32_t Tell() const;
  ProcBlock *proc() const { return proc_; }
  InputStream *stream() const { return stream_; }
  const ModuleEntries &entries() const { return entries_; }

 private:
  template <bool kChecked>
  friend struct Routines;
  // Runs a routine's work; whatever it throws (memory running out) stops the
  // run at the next break instead of unwinding through the module.
  template <typename Work>
  void Safely(Work &&work) noexcept {
    try {
      work();
    } catch (...) {
      aborting_ = true;
      outOfMemory_ = true;
    }
  }
  bool Checked(uint64_t user1, uint64_t user2, const wmh_event *event);
  // The check of a character without building its event: the one call the
  // module makes for nearly every byte.
  bool SoundChar(int32_t c, uint64_t user1, uint64_t user2) const {
    return ((options_.check & WMH_CHECK_USER_VALUES) == 0 ||
            (user1 == reinterpret_cast<uint64_t>(this) && user2 == options_.user2)) &&
           ((options_.check & WMH_CHECK_ARGUMENTS) == 0 || (c >= 0 && c <= SO_CHAR_PAST_END));
  }
  void FlushChars();
  void AddChar(int32_t c);
  uint16_t OnBreak(int32_t type, int32_t zero);
  void OnTabStop(const TabStopRecord &stop);
  void OnSpacing(int32_t mode, int32_t twips, int32_t b, int32_t c);
  void OnProperty(int32_t selector, int32_t a, int32_t b, int32_t c);
  uint16_t Answer(int64_t index, int32_t type, const BreakSite &site);
  Status AfterStop();
  Status Abort(Status status);

  const ModuleEntries &entries_;
  File &file_;
  Sink &sink_;
  RunOptions options_;
  ProcBlock *proc_ = nullptr;
  InputStream *stream_ = nullptr;
  wmh_run_result result_{};
  bool opened_ = false;
  bool ended_ = false;
  bool stopped_ = false;  // the last break was answered with a stop
  BreakKind lastBreakKind_ = BreakKind::kUnknown;
  int64_t breaks_ = 0;
  bool aborting_ = false;  // stop at the next break and deliver nothing more
  bool outOfMemory_ = false;
  Status abortStatus_;
  uint64_t fileFailuresAtStart_ = 0;
  OneChunkEmulation emulation_;
  std::array<int32_t, 1024> chars_{};
  size_t charCount_ = 0;
};

}  // namespace wmhost

#endif
