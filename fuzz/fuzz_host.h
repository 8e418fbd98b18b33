// The fuzz targets' use of the host library: its memory file (with its
// faults), its output routines and its driver, read chunk by chunk so that a
// target can act between reads; a compact record of every call, compared as
// bytes; the reader of the control bytes that lead every fuzz input; and the
// script of the host's break answers and actions.
//
// Everything here runs for every input, so it stays cheap: the library's
// events are kept as small records, and the checks of user values and
// argument ranges are the library's own.
#ifndef WORDMARC_FUZZ_HOST_H
#define WORDMARC_FUZZ_HOST_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/event.h"
#include "driver/session.h"
#include "file/file.h"
#include "module/module.h"
#include "wordmarc.h"

namespace wmfuzz {

// Stops the process with a message: a broken invariant is a finding.
[[noreturn]] void Fail(const char *what);
#define WMFUZZ_CHECK(cond)                                          \
  do {                                                              \
    if (!(cond)) ::wmfuzz::Fail(__FILE__ ": check failed: " #cond); \
  } while (0)
// The same for a library call's status, with its message.
void CheckOk(const wmhost::Status &status, const char *what);

// The module the target is linked with, as the host library sees it, and
// its entries for the library's C interface (wmh_module_wrap).
const wmhost::Module &LinkedModule();
wmh_static_module LinkedModuleEntries();

// The control bytes at the head of an input, then the document.
class Input {
 public:
  Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // The next n bytes (fewer at the end of the input).
  const uint8_t *Take(size_t n, size_t *got) {
    *got = n < size_ - pos_ ? n : size_ - pos_;
    const uint8_t *p = data_ + pos_;
    pos_ += *got;
    return p;
  }
  const uint8_t *Rest(size_t *got) { return Take(size_ - pos_, got); }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

// One output-routine call: the routine ID and its own arguments (unused
// ones 0).  Compared as bytes, since every call of a run makes one.
struct Call {
  Call() {}  // left unset: the recorder fills every field of its new calls
  int32_t routine;
  int32_t a, b, c, d;
};
static_assert(std::has_unique_object_representations_v<Call>, "no padding: compared as bytes");

// Whether `other` is `reference` from its call `from` on.  Out of line, so
// that the comparison stays out of the targets' comparison tracing, which
// would cost more than the decoding.
bool SameCalls(const std::vector<Call> &reference, size_t from, const std::vector<Call> &other);
// Names the first call where `other` leaves `reference` from its call
// `from` on, on stderr: the diagnosis of a failed comparison.
void PrintFirstDifference(const std::vector<Call> &reference, size_t from,
                          const std::vector<Call> &other);

// The host's answers to SOEmitBreak, as a pure function of the break's
// index in the run, so that a replay from a saved point can be given the
// same answers again.  Breaks beyond the scripted ones get the default.
class BreakScript {
 public:
  static constexpr uint32_t kMaxDefaultStops = 1024;  // bounds the chunks of one run

  void Set(const uint8_t *bits, size_t count, bool stopByDefault) {
    bits_ = bits;
    count_ = count;
    stopByDefault_ = stopByDefault;
  }
  size_t scripted() const { return count_; }
  uint8_t Control(uint32_t index) const { return index < count_ ? bits_[index] : 0; }
  // SO_BREAK_STOP stops the read.  Past the script the end of the document
  // is always answered with it, so every run ends whatever the module makes
  // of another answer there.
  uint16_t Answer(uint32_t index, int32_t type) const {
    if (index < count_) {
      const bool stop = (bits_[index] & 1) != 0;
      if (stop) return SO_BREAK_STOP;
      // Any other answer means "go on"; vary it.
      static constexpr uint16_t kGoOn[4] = {SO_BREAK_GO_ON, 2, 0xFFFF, 0x0100};
      return kGoOn[(bits_[index] >> 6) & 3];
    }
    if (type == SO_BREAK_END_OF_DOCUMENT) return SO_BREAK_STOP;
    return stopByDefault_ && index < kMaxDefaultStops ? SO_BREAK_STOP : SO_BREAK_GO_ON;
  }

 private:
  const uint8_t *bits_ = nullptr;
  size_t count_ = 0;
  bool stopByDefault_ = false;
};

// The input layout of the session, decode and differential targets:
//   byte 0    n, the number of script bytes
//   byte 1    options: bit 0 stop at every break past the script, bit 1 the
//             64-bit positioning path, bits 2-3 the buffer size, the rest
//             the target's own
//   n bytes   the script (BreakScript)
//   the rest  the document
struct ScriptedInput {
  uint8_t options = 0;
  BreakScript script;
  const uint8_t *doc = nullptr;
  size_t docSize = 0;
  bool path64() const { return (options & 2) != 0; }
  // For WM_OPTION_BUFFER_KB: 0 (the option cleared, 2048 bytes), 1, 3 or 16.
  uint32_t bufferKb() const {
    static constexpr uint32_t kBufferKb[4] = {0, 1, 3, 16};
    return kBufferKb[(options >> 2) & 3];
  }
};
ScriptedInput ReadScriptedInput(const uint8_t *data, size_t size);

// Keeps every call the library's routines hand on, and answers the breaks
// by the script (none: stop at every break).
class Recorder : public wmhost::EventRecordSink {
 public:
  // Runaway output is a finding too: no input of the fuzzers' lengths read
  // from an honest file makes this many calls (a byte yields at most a few
  // dozen).  A target whose file can multiply the bytes the module decodes
  // sets its own bound.
  static constexpr size_t kMaxCalls = size_t{1} << 23;
  size_t maxCalls = kMaxCalls;

  // The storage of the calls is handed from one recorder to the next on
  // the thread: fresh memory for every run (new pages, and their shadow
  // under ASan) would cost more than the decoding.
  Recorder();
  ~Recorder() override;
  Recorder(const Recorder &) = delete;
  Recorder &operator=(const Recorder &) = delete;

  uint16_t Answer(int32_t type);

  // Called after every character, during its call: a host routine that
  // calls back into the module.  Needs the characters one by one.
  void (*afterChar)(void *context) = nullptr;
  void *afterCharContext = nullptr;

  std::vector<Call> calls;
  const BreakScript *script = nullptr;
  uint32_t breaks = 0;  // index of the next break
  int32_t lastBreakType = 0;

 protected:
  void Event(const wmh_event &event) override;

 private:
  void Add(const wmh_event &event, int32_t first);
};

// The document as a memory file of the library's, borrowed, on the 32- or
// the 64-bit positioning path.  Its first read fills all the module asked
// for before placing bytes, so that a buffer smaller than asked for shows
// at once.
std::unique_ptr<wmhost::MemoryFile> DocumentFile(const uint8_t *doc, size_t size, bool path64);

// What a file that may misbehave asked of it must still hold: every read
// asked for the module's whole buffer, and no call had a bad argument.
void CheckFileCalls(const wmhost::File &file);

// The decoder state read through the block's first bytes, as a host with the
// header's sizes sees it: the saved part, then 100 tab columns, then the
// record counter.
inline int16_t RecordLeft(const ProcBlock *proc) {
  int16_t left;
  std::memcpy(&left, reinterpret_cast<const uint8_t *>(proc) + WM_SAVED_STATE_SIZE + 100 * 4,
              sizeof left);
  return left;
}

// A stream position and the saved state taken there.
struct Point {
  int32_t position;
  WmSavedState state;
};

// A saved state whose tab table has the count 0 re-issues the columns the
// block held before, which are not part of the state: its output depends on
// what was decoded last, not only on the point.
inline bool DependsOnUnsavedColumns(const Point &p, const uint8_t *doc, size_t size) {
  const int32_t table = p.state.tabTablePos;
  return table > 0 && static_cast<size_t>(table) < size && doc[table] == 0;
}

struct HostOptions {
  bool sparse = false;         // leave the tab-stop and special routines to the module's no-op
  bool charsOneByOne = false;  // each character handed on during its own call
  // The library's check of every argument's range.  A run whose calls are
  // compared with those of a checked run needs none: the comparison covers
  // them.  The user values are always checked.
  bool checkArguments = true;
};

// One block and one stream over one file, attached by the library's driver
// with its checked routines; the entry points called one at a time, with
// the checks every call allows, and the reads through the driver.
class Host {
 public:
  static constexpr uint32_t kMaxReads = 4096;  // far above the stops a script can ask for

  // Over a file of the caller's.  With `sharedRecorder`, the calls go to
  // that recorder instead of the host's own: hosts that hand a document on
  // between them make one run.
  Host(const wmhost::Module &module, wmhost::File &file, const BreakScript *script,
       HostOptions options = {}, Recorder *sharedRecorder = nullptr)
      : Host(module, nullptr, &file, script, options, sharedRecorder) {}
  // Over a DocumentFile of its own.
  Host(const wmhost::Module &module, const uint8_t *doc, size_t size, bool path64,
       const BreakScript *script, HostOptions options = {}, Recorder *sharedRecorder = nullptr)
      : Host(module, DocumentFile(doc, size, path64), nullptr, script, options, sharedRecorder) {}
  ~Host();
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  // Open: WM_OK, or WM_OPEN_NOT_A_DOCUMENT; it reports nothing and writes
  // only its bytes of the record.
  int32_t Open();
  void Section();
  // One chunk: the call returns at a break answered SO_BREAK_STOP, or at
  // the end.
  void Read();
  bool AtEnd() const { return recorder.lastBreakType == SO_BREAK_END_OF_DOCUMENT; }
  int32_t Tell();
  // An honest file accepts every non-negative target; the position reported
  // afterwards is the one asked for, whether the seek stayed in the buffer
  // or not.
  void Seek(int32_t position);
  Point Save();
  void Restore(const Point &p);

 private:
  Host(const wmhost::Module &module, std::unique_ptr<wmhost::File> ownFile, wmhost::File *file,
       const BreakScript *script, HostOptions options, Recorder *sharedRecorder);
  std::unique_ptr<wmhost::File> ownFile_;  // first: file may refer to it

 public:
  const wmhost::ModuleEntries &module;
  wmhost::File &file;

 private:
  Recorder ownRecorder_;

 public:
  Recorder &recorder;

 private:
  wmhost::Session session_;

 public:
  ProcBlock *proc = nullptr;
  InputStream *stream = nullptr;
};

// Reads a document to its end with what the script asks for at each stop
// (script byte bits 1-3 the action, bits 4-7 its parameter): save a point,
// restore one, seek anywhere, declare the section again, load a foreign
// state (bytes of the document), or open again.  Open and section first;
// with `stops`, the point at every stop is kept there.
void DriveWithScript(Host &h, const uint8_t *doc, size_t size, const BreakScript &script,
                     std::vector<Point> *stops = nullptr);

}  // namespace wmfuzz

#endif
