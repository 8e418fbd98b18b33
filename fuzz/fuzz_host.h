// The host side of the fuzz targets: a compact event log registered as the
// output routines, a file object that can be made to misbehave, the reader
// of the control bytes that lead every fuzz input, and a host that drives one
// block and stream through the entry points of a module.
//
// Everything here is plain and cheap, since it runs for every input: events
// are small records compared as bytes, not strings.  Nothing here calls the
// module directly: the entry points come in a Module, so that a target can
// drive the linked module or builds loaded side by side.
#ifndef WORDMARC_FUZZ_HOST_H
#define WORDMARC_FUZZ_HOST_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "wordmarc.h"

namespace wmfuzz {

// The entry points a host drives.
struct Module {
  decltype(&VwAllocProc) allocProc;
  decltype(&VwFreeProc) freeProc;
  decltype(&VwLocalUp) localUp;
  decltype(&VwLocalDown) localDown;
  decltype(&VwSetSoRtn) setSoRtn;
  decltype(&VwSetUser) setUser;
  decltype(&VwStreamOpen) streamOpen;
  decltype(&VwStreamSection) streamSection;
  decltype(&VwStreamRead) streamRead;
  decltype(&VwStreamTell) streamTell;
  decltype(&VwStreamSeek) streamSeek;
  decltype(&VwGetData) getData;
  decltype(&VwSetData) setData;
};

// The module the target is linked with.
inline Module LinkedModule() {
  return {&VwAllocProc,  &VwFreeProc,   &VwLocalUp,       &VwLocalDown,  &VwSetSoRtn,
          &VwSetUser,    &VwStreamOpen, &VwStreamSection, &VwStreamRead, &VwStreamTell,
          &VwStreamSeek, &VwGetData,    &VwSetData};
}

// Stops the process with a message: a broken invariant is a finding.
[[noreturn]] void Fail(const char *what);
#define WMFUZZ_CHECK(cond)                                          \
  do {                                                              \
    if (!(cond)) ::wmfuzz::Fail(__FILE__ ": check failed: " #cond); \
  } while (0)

// Names the first call where `other` leaves `reference` from its call
// `from` on, on stderr: the diagnosis of a failed comparison.
struct Event;
void PrintFirstDifference(const std::vector<Event> &reference, size_t from,
                          const std::vector<Event> &other);
// Whether `other` is `reference` from its call `from` on.  Out of line, so
// that the comparison stays out of the targets' comparison tracing, which
// would cost more than the decoding.
bool SameEvents(const std::vector<Event> &reference, size_t from, const std::vector<Event> &other);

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

// One output routine call: the routine ID and its own arguments.  Compared
// as bytes, since every call of a run makes one.
struct Event {
  Event() {}  // left unset: the log fills every field of its new events
  int32_t routine;
  int32_t a, b, c, d;
};
static_assert(std::has_unique_object_representations_v<Event>, "no padding: compared as bytes");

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

// Registered as every output routine the decoder calls.
class EventLog {
 public:
  static constexpr uint64_t kUser2 = 0x0123456789ABCDEFull;
  // Runaway output is a finding too: no input of the fuzzers' lengths read
  // from an honest file makes this many calls (a byte yields at most a few
  // dozen).  A target whose file can multiply the bytes the module decodes
  // sets its own bound.
  static constexpr size_t kMaxEvents = size_t{1} << 23;
  size_t maxEvents = kMaxEvents;

  // The storage of the events is handed from one log to the next on the
  // thread: fresh memory for every run (new pages, and their shadow under
  // ASan) would cost more than the decoding.
  EventLog();
  ~EventLog();
  EventLog(const EventLog &) = delete;
  EventLog &operator=(const EventLog &) = delete;

  // Registers the routines and the user values through the module's entry
  // points; with `sparse`, the tab stop and special routines are left to
  // the module's no-op.
  void Attach(const Module &module, ProcBlock *proc, bool sparse = false);

  // Called after every character: a host routine that calls back into the
  // module.
  void (*afterChar)(void *context) = nullptr;
  void *afterCharContext = nullptr;

  std::vector<Event> events;
  const BreakScript *script = nullptr;
  uint32_t breaks = 0;  // index of the next break
  bool lastWasStop = false;
  int32_t lastBreakType = 0;

 private:
  void Add(uint16_t routine, uint64_t u1, uint64_t u2, int32_t a, int32_t b = 0, int32_t c = 0,
           int32_t d = 0);
  static EventLog *Of(uint64_t u1) { return reinterpret_cast<EventLog *>(u1); }
  static void OnChar(int32_t ch, uint64_t u1, uint64_t u2);
  static void OnSpecial(int32_t code, uint64_t u1, uint64_t u2);
  static void OnTabStop(const TabStopRecord *stop, uint64_t u1, uint64_t u2);
  static uint16_t OnBreak(int32_t type, int32_t zero, uint64_t u1, uint64_t u2);
  static void OnSection(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2);
  static void OnFailure(int32_t code, uint64_t u1, uint64_t u2);
  static void OnSpacing(int32_t mode, int32_t twips, int32_t b, int32_t c, uint64_t u1,
                        uint64_t u2);
  static void OnProperty(int32_t sel, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2);
};

// A file object over a byte range that can short-read, fail chosen calls,
// lie about counts and positions, and offer either positioning path.
struct FaultyFile {
  HostFile host;  // first: the module's pointer is the address of this struct

  FaultyFile(const uint8_t *bytes, size_t length);

  // Which positioning path is offered.
  int32_t queryAnswer = 1;  // answer to query(24): 0 permits seek64/tell64
  void OfferSlots64(bool seek64, bool tell64);

  // Misbehaviour; the call indexes count from 0, -1 never.
  uint32_t maxRead = 0;  // 0: deliver all wanted; else at most this many per read
  int failReadAt = -1;
  bool failReadsFromThenOn = false;
  int failSeekAt = -1;
  int failTellAt = -1;
  // A successful read reports this many bytes more than it placed, until
  // the module has been handed overstatedLimit bytes in all that no read
  // placed (counts past the buffer clamped); from then on counts are true.
  uint32_t extraCount = 0;
  uint64_t overstatedLimit = UINT64_MAX;
  uint64_t overstated = 0;
  bool ignorePositions = false;  // seeks succeed but move nothing; reads run on sequentially
  // Tell reports the position plus this.  The module then seeks where it
  // need not, which costs calls but changes no output.
  int64_t tellSkew = 0;
  // Whether the output must be that of a plain file.
  bool honest() const {
    return failReadAt < 0 && failSeekAt < 0 && failTellAt < 0 && extraCount == 0 &&
           !ignorePositions;
  }

  const uint8_t *data;
  size_t size;
  int64_t position = 0;
  int64_t readCursor = 0;  // where reads come from when positions are ignored
  int reads = 0, seeks = 0, tells = 0;
  uint32_t wanted = 0;  // the size every read asked for; all reads must ask the same

 private:
  static FaultyFile *Of(HostFile *f) { return reinterpret_cast<FaultyFile *>(f); }
  static int32_t Read(HostFile *f, void *buf, uint32_t wanted, uint32_t *count);
  static int32_t Seek(HostFile *f, int32_t whence, int32_t offset);
  static int32_t Tell(HostFile *f, int32_t *position);
  static int32_t Query(HostFile *f, int32_t code, intptr_t zero);
  static int32_t Seek64(HostFile *f, int32_t whence, int64_t offset);
  static int32_t Tell64(HostFile *f, int64_t *position);
  int32_t SeekTo(int32_t whence, int64_t offset);
  bool TellFails() { return tells++ == failTellAt; }
};

static_assert(offsetof(FaultyFile, host) == 0);

// The decoder state read through the block's first bytes, as a host with the
// header's sizes sees it: the saved part, then 100 tab columns, then the
// record counter.
inline int16_t RecordLeft(const ProcBlock *proc) {
  int16_t left;
  std::memcpy(&left, reinterpret_cast<const uint8_t *>(proc) + WM_SAVED_STATE_SIZE + 100 * 4,
              sizeof left);
  return left;
}
inline int32_t SavedTabTablePos(const uint8_t *saved) {
  int32_t pos;
  std::memcpy(&pos, saved + 4, sizeof pos);
  return pos;
}

// A stream position and the saved state taken there.
struct Point {
  int32_t position;
  uint8_t state[WM_SAVED_STATE_SIZE];
};

// A saved state whose tab table has the count 0 re-issues the columns the
// block held before, which are not part of the state: its output depends on
// what was decoded last, not only on the point.
inline bool DependsOnUnsavedColumns(const Point &p, const uint8_t *doc, size_t size) {
  const int32_t table = SavedTabTablePos(p.state);
  return table > 0 && static_cast<size_t>(table) < size && doc[table] == 0;
}

// One block and one stream over one honest file, driven as a host drives
// them, with the checks every host call allows.
class Host {
 public:
  static constexpr int kMaxReads = 4096;  // far above the stops a script can ask for

  // With `sharedLog`, the calls go to that log instead of the host's own:
  // hosts that hand a document on between them make one run of calls.
  Host(const Module &module, const uint8_t *doc, size_t size, bool path64,
       const BreakScript *script, bool sparse = false, EventLog *sharedLog = nullptr);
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
  bool AtEnd() const { return log.lastBreakType == SO_BREAK_END_OF_DOCUMENT; }
  int32_t Tell();
  // The honest file accepts every non-negative target; the position reported
  // afterwards is the one asked for, whether the seek stayed in the buffer
  // or not.
  void Seek(int32_t position);
  Point Save();
  void Restore(const Point &p);

  const Module module;
  ProcBlock *proc = nullptr;
  InputStream *stream = nullptr;

 private:
  EventLog ownLog_;

 public:
  EventLog &log;

 private:
  FaultyFile file_;
  int reads_ = 0;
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
