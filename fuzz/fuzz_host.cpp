/*
 * Drives the module through a host session and records its output as flat Call records that
 * targets can compare. A Host attaches one block and stream to a file; each read sends its events
 * to a Recorder, which appends calls and answers breaks from the BreakScript. DriveWithScript
 * repeats that read and, at each stop, uses the same script byte that answered the break to choose
 * an action. A broken check aborts the process, so none of these functions reports failure to its
 * caller.
 */
#include "fuzz_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "script_actions.h"

namespace wmfuzz {

void Fail(const char *what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void CheckOk(const wmhost::Status &status, const char *what) {
  if (status.ok()) return;
  std::fprintf(stderr, "%s: %s\n", what, status.message().c_str());
  std::abort();
}

namespace {

// An index past the end prints "(none)", which is how a list that ended early shows up in the
// diagnosis.
void PrintCall(const char *label, const std::vector<Call> &calls, size_t i) {
  if (i >= calls.size()) {
    std::fprintf(stderr, "  %s: (none)\n", label);
    return;
  }
  const Call &c = calls[i];
  std::fprintf(stderr, "  %s: %s (%d %d %d %d)\n", label, wmhost::EventName(c.routine), c.a, c.b,
               c.c, c.d);
}

}  // namespace

// Here from must not exceed reference.size(), since the count printed below is an unsigned
// difference. When one list is a prefix of the other, the first difference is the shorter one's
// end.
void PrintFirstDifference(const std::vector<Call> &reference, size_t from,
                          const std::vector<Call> &other) {
  size_t i = 0;
  while (i < other.size() && from + i < reference.size() &&
         std::memcmp(&reference[from + i], &other[i], sizeof(Call)) == 0)
    ++i;
  std::fprintf(stderr, "  first difference at call %zu (of %zu and %zu)\n", i,
               reference.size() - from, other.size());
  PrintCall("expected", reference, from + i);
  PrintCall("got", other, i);
}

// Lengths are compared first, so a missing or extra call at the end counts as a difference.
// Testing from before subtracting keeps the unsigned difference from wrapping, and the empty case
// never reaches memcmp.
bool SameCalls(const std::vector<Call> &reference, size_t from, const std::vector<Call> &other) {
  return from <= reference.size() && reference.size() - from == other.size() &&
         (other.empty() ||
          std::memcmp(other.data(), reference.data() + from, other.size() * sizeof(Call)) == 0);
}

// Both control bytes are read before the script. Short input is accepted: 03 01 AA BB asks for
// three script bytes, gets two, and leaves an empty document. The script and document point into
// data, which must outlive the result.
ScriptedInput ReadScriptedInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  ScriptedInput s;
  const uint8_t scriptLength = in.Byte();
  s.options = in.Byte();
  size_t got = 0;
  const uint8_t *scriptBytes = in.Take(scriptLength, &got);
  s.script.Set(scriptBytes, got, (s.options & 1) != 0);
  s.doc = in.Rest(&s.docSize);
  return s;
}

// ---- Recorder --------------------------------------------------------------

namespace {
// Call vectors left by finished recorders, at most eight per thread, so that the memory kept
// between runs stays bounded.
thread_local std::vector<std::vector<Call>> spareCallStorage;
constexpr size_t kMaxSpareCallStorage = 8;
}  // namespace

Recorder::Recorder() {
  if (spareCallStorage.empty()) return;
  calls = std::move(spareCallStorage.back());
  spareCallStorage.pop_back();
  // Drops the old calls but keeps the capacity, which is the point of reusing the vector.
  calls.clear();
}

Recorder::~Recorder() {
  if (calls.capacity() != 0 && spareCallStorage.size() < kMaxSpareCallStorage)
    spareCallStorage.push_back(std::move(calls));
}

// The break is answered by its index before the count goes up, so afterwards breaks - 1 is the
// break just answered. DriveWithScript relies on this to find its script byte, and Host::AtEnd on
// lastBreakType.
uint16_t Recorder::Answer(int32_t type) {
  const uint16_t answer =
      script != nullptr ? script->Answer(breaks, type) : uint16_t{SO_BREAK_STOP};
  ++breaks;
  lastBreakType = type;
  return answer;
}

void Recorder::Add(const wmh_event &e, int32_t first) {
  WMFUZZ_CHECK(calls.size() < maxCalls);
  // Filled in place: arguments passed on by reference would each cost a
  // checked stack slot under the sanitizers, on every output call.
  Call &c = calls.emplace_back();
  c.routine = e.routine;
  c.a = first;
  c.b = e.args[1];
  c.c = e.args[2];
  c.d = e.args[3];
}

void Recorder::Event(const wmh_event &e) {
  switch (e.routine) {
    case WMH_CALL_STREAM_OPEN: return;  // the host checks open's result itself
    case WMH_CALL_STREAM_READ: WMFUZZ_CHECK(e.result == 0); return;
    // A run of characters becomes one Call per character, so "abc" gives three. Recordings
    // therefore compare equal however the characters were grouped into events.
    case SO_EMIT_CHAR:
      for (size_t i = 0; i < e.char_count; ++i) {
        Add(e, e.chars[i]);
        if (afterChar != nullptr) afterChar(afterCharContext);
      }
      return;
    default: Add(e, e.args[0]);
  }
}

// ---- Files -------------------------------------------------------------------

std::unique_ptr<wmhost::MemoryFile> DocumentFile(const uint8_t *doc, size_t size, bool path64) {
  std::unique_ptr<wmhost::MemoryFile> file = wmhost::MemoryFile::Borrow(doc, size, "fuzz input");
  wmh_file_faults faults{};
  faults.path = path64 ? WMH_PATH_64 : WMH_PATH_32;
  faults.poison_byte = 0xA5 + 1;
  CheckOk(file->SetFaults(faults), "the document's file");
  return file;
}

void CheckFileCalls(const wmhost::File &file) {
  const wmh_file_counters &c = file.counters();
  WMFUZZ_CHECK(c.bad_arguments == 0);
  WMFUZZ_CHECK(c.reads_of_other_sizes == 0);  // the module always asks for its whole buffer
}

// ---- Host ------------------------------------------------------------------------

namespace {

// The lambda holds the recorder by reference, so the recorder must outlive the session. It answers
// from the recorder's own break count, which lets two hosts sharing a recorder continue through
// one script.
wmhost::RunOptions FuzzRunOptions(Recorder &recorder, HostOptions options) {
  wmhost::RunOptions run;
  run.policy = WMH_POLICY_SCRIPTED;
  run.check = WMH_CHECK_USER_VALUES | (options.checkArguments ? WMH_CHECK_ARGUMENTS : 0);
  run.charsOneByOne = options.charsOneByOne;
  run.maxReads = Host::kMaxReads;
  run.answer = [&recorder](int64_t, int32_t type, wmhost::BreakKind) {
    return recorder.Answer(type);
  };
  return run;
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here: file
// needs ownFile_, and session_ needs both file and recorder. Keep that order in the header.
Host::Host(const wmhost::Module &m, std::unique_ptr<wmhost::File> ownFile, wmhost::File *f,
           const BreakScript *script, HostOptions options, Recorder *sharedRecorder)
    : ownFile_(std::move(ownFile)),
      module(m.entries()),
      file(ownFile_ != nullptr ? *ownFile_ : *f),
      recorder(sharedRecorder != nullptr ? *sharedRecorder : ownRecorder_),
      session_(m, file, recorder, FuzzRunOptions(recorder, options)) {
  CheckOk(session_.Attach(), "attaching the document");
  proc = session_.proc();
  stream = session_.stream();
  recorder.script = script;
  const int64_t size = file.size();
  recorder.calls.reserve(static_cast<size_t>(std::max<int64_t>(size, 0)) +
                         256);  // about a call a byte
  if (options.sparse) {
    module.setSoRtn(SO_EMIT_TAB_STOP, nullptr, proc);  // the no-op, with a record address
    module.setSoRtn(SO_EMIT_SPECIAL, nullptr, proc);
  }
}

// The file's counters are checked after closing, so they also cover calls made while closing. The
// file is still alive here, as members are destroyed after this body.
Host::~Host() {
  const wmh_run_result &r = session_.result();
  if (r.wrong_user_values != 0 || r.bad_arguments != 0) {
    std::fprintf(stderr, "%s\n", r.first_bad_call);
    Fail("an output routine call with other user values or an argument out of range");
  }
  CheckOk(session_.Close(), "closing the document");  // VwLocalDown hands back the file
  CheckFileCalls(file);
}

int32_t Host::Open() {
  FileInfo info;
  // The fill pattern makes untouched bytes recognisable: the hostOwned and hostTail checks below
  // expect 0x5A still to be there.
  std::memset(&info, 0x5A, sizeof info);
  const size_t before = recorder.calls.size();
  const int32_t result = module.streamOpen(stream, 0, 0, &info, proc);
  WMFUZZ_CHECK(result == WM_OK || result == WM_OPEN_NOT_A_DOCUMENT);
  WMFUZZ_CHECK(recorder.calls.size() == before);  // open reports nothing
  WMFUZZ_CHECK(info.formatId == 120 && info.flags == 0x00010100);
  WMFUZZ_CHECK(std::memcmp(info.formatName, "WORDMARC", 9) == 0);
  WMFUZZ_CHECK(info.hostOwned[0] == 0x5A && info.hostOwned[15] == 0x5A);
  WMFUZZ_CHECK(info.hostTail[0] == 0x5A);
  if (result == WM_OK) WMFUZZ_CHECK(Tell() == 0);
  return result;
}

void Host::Section() {
  const size_t before = recorder.calls.size();
  WMFUZZ_CHECK(module.streamSection(stream, proc) == 0);
  WMFUZZ_CHECK(recorder.calls.size() == before + 1 &&
               recorder.calls.back().routine == SO_DECLARE_SECTION);
}

void Host::Read() {
  // The driver's read: it fails when the call returns without a break
  // answered with a stop, which the end of the document is whatever the
  // host answered, or after kMaxReads reads.
  CheckOk(session_.ReadOnce(), "reading a chunk");
}

int32_t Host::Tell() {
  // A starting value that no stream position equals, so a call that succeeds without writing one
  // is noticeable.
  int32_t position = INT32_MIN;
  WMFUZZ_CHECK(module.streamTell(stream, &position) == 0);
  return position;
}

// The target is passed by address, so both checks use the value the call leaves there. A negative
// target may be refused, but Tell must still agree with it.
void Host::Seek(int32_t position) {
  const int32_t result = module.streamSeek(stream, &position);
  if (position >= 0) WMFUZZ_CHECK(result == 0);
  WMFUZZ_CHECK(Tell() == position);
}

Point Host::Save() {
  Point p;
  p.position = Tell();
  module.getData(&p.state, proc);
  return p;
}

// The point may come from another host, as when decode_fuzzer hands a document on. Tab columns
// outside the saved state are not brought back.
void Host::Restore(const Point &p) {
  Seek(p.position);
  module.setData(&p.state, proc);
}

// ---- DriveWithScript -------------------------------------------------------

namespace {

// Each of these actions can send the reading backwards, so one shared budget of eight keeps a run
// finite.
constexpr int kMaxRepositions = 8;  // restores, seeks and re-opens per run
constexpr size_t kMaxSavedPoints = 16;

// Parameters 0 to 13 spread evenly from the start to the end: in 1300 bytes, 1 gives 100 and 13
// gives 1300. The last two lie outside the document, at -1 and 100 past its end.
int32_t PickPosition(uint8_t param, size_t size) {
  if (param == 14) return -1;
  if (param == 15) return static_cast<int32_t>(size) + 100;
  return static_cast<int32_t>(size * param / 13);
}

}  // namespace

void DriveWithScript(Host &h, const uint8_t *doc, size_t size, const BreakScript &script,
                     std::vector<Point> *stops) {
  if (h.Open() != WM_OK) h.Seek(0);  // decode it anyway: any bytes must be safe
  h.Section();
  std::vector<Point> saved;
  int repositions = 0;
  for (;;) {
    h.Read();
    // Taken before the action, so it shows where the read itself stopped.
    if (stops != nullptr) stops->push_back(h.Save());
    // The byte that answered the stopping break. For example, 0x57 has bit 0 set to stop, action 3
    // in bits 1-3 and parameter 5 in bits 4-7.
    const uint8_t control = script.Control(h.recorder.breaks - 1);
    const uint8_t param = control >> 4;
    switch ((control >> 1) & 7) {
      case kSave:
        if (saved.size() < kMaxSavedPoints) saved.push_back(h.Save());
        break;
      case kRestore:
        if (!saved.empty() && repositions++ < kMaxRepositions) {
          h.Restore(saved[param % saved.size()]);
          // Like the other repositioning actions, skips the end test below: even after the
          // end-of-document break, the new place has to be read from.
          continue;
        }
        break;
      case kSeek:
        if (repositions++ < kMaxRepositions) {
          h.Seek(PickPosition(param, size));
          continue;
        }
        break;
      case kSection: {
        h.Section();
        const int32_t a = h.Tell();
        // Asking for the position must not move it.
        WMFUZZ_CHECK(h.Tell() == a);
        break;
      }
      case kForeignState: {
        // A state from somewhere else: any 156 bytes, here some of the document's.
        uint8_t foreign[WM_SAVED_STATE_SIZE] = {};
        const size_t from = size * param / 16;
        // With 1600 bytes and parameter 4, the copy starts at 400. Near the end fewer bytes are
        // copied and the rest stay zero; an empty document copies nothing.
        if (from < size) std::memcpy(foreign, doc + from, std::min(sizeof foreign, size - from));
        h.module.setData(foreign, h.proc);
        break;
      }
      case kReopen:
        if (repositions++ < kMaxRepositions) {
          if (h.Open() != WM_OK) h.Seek(0);
          continue;
        }
        break;
      default: break;
    }
    if (h.AtEnd()) break;
  }
}

}  // namespace wmfuzz
