// The whole host sequence on one input: block, stream, routines, open,
// section, then reads until the end of the document, with the host's break
// answers, save and restore points, seeks and tells taken from the input.
//
// A second, plain pass over the same document checks the resume contract:
// after a stop at a break that ended its record, restoring the position and
// the saved state taken there and reading on gives exactly the calls that
// reading straight on from there gave.
//
// Input:
//   byte 0    n, the number of script bytes
//   byte 1    options: bit 0 stop at every break past the script, bit 1 the
//             64-bit positioning path, bits 2-3 the buffer size, bit 4 the
//             check restores onto a fresh block, bits 5-7 which boundary in
//             the middle the check restores
//   n bytes   the script: byte i answers break i (bit 0: 1 stops) and, at a
//             stop, says what the host does before the next read (bits 1-3
//             the action, bits 4-7 its parameter)
//   the rest  the document
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_host.h"
#include "host_memory.h"
#include "host_options.h"
#include "wordmarc.h"

namespace {

using namespace wmfuzz;

constexpr uint32_t kBufferKb[4] = {0, 1, 3, 16};  // 0: option unset, 2048 bytes
constexpr int kMaxReads = 4096;                   // far above the stops a script can ask for
constexpr int kMaxRepositions = 8;                // restores, seeks and re-opens per run
constexpr size_t kMaxSavedPoints = 16;

struct Point {
  int32_t position;
  uint8_t state[WM_SAVED_STATE_SIZE];
};

// One block and one stream over one file, driven as a host drives them.
class Host {
 public:
  Host(const uint8_t *doc, size_t size, bool path64, const BreakScript *script) : file_(doc, size) {
    file_.queryAnswer = path64 ? 0 : 1;
    proc = VwAllocProc();
    WMFUZZ_CHECK(proc != nullptr);
    VwLocalUp(&file_.host, &stream, proc);
    WMFUZZ_CHECK(stream != nullptr);
    log.script = script;
    log.Attach(proc);
  }
  ~Host() {
    HostFile *back = nullptr;
    VwLocalDown(stream, &back);
    WMFUZZ_CHECK(back == &file_.host);
    VwFreeProc(proc);
  }
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  int32_t Open() {
    FileInfo info;
    std::memset(&info, 0x5A, sizeof info);
    const size_t before = log.events.size();
    const int32_t result = VwStreamOpen(stream, 0, 0, &info, proc);
    WMFUZZ_CHECK(result == 0 || result == 9);
    WMFUZZ_CHECK(log.events.size() == before);  // open reports nothing
    WMFUZZ_CHECK(info.formatId == 120 && info.flags == 0x00010100);
    WMFUZZ_CHECK(std::memcmp(info.formatName, "WORDMARC", 9) == 0);
    WMFUZZ_CHECK(info.hostOwned[0] == 0x5A && info.hostOwned[15] == 0x5A);
    WMFUZZ_CHECK(info.hostTail[0] == 0x5A);
    if (result == 0) WMFUZZ_CHECK(Tell() == 0);
    return result;
  }
  void Section() {
    const size_t before = log.events.size();
    WMFUZZ_CHECK(VwStreamSection(stream, proc) == 0);
    WMFUZZ_CHECK(log.events.size() == before + 1 &&
                 log.events.back().routine == SO_DECLARE_SECTION);
  }
  // One chunk: the call returns at a break answered with 1, or at the end.
  void Read() {
    WMFUZZ_CHECK(++reads_ <= kMaxReads);
    const size_t before = log.events.size();
    WMFUZZ_CHECK(VwStreamRead(stream, proc) == 0);
    WMFUZZ_CHECK(log.events.size() > before && log.events.back().routine == SO_EMIT_BREAK);
    // The end of the document ends the call whatever the host answered.
    WMFUZZ_CHECK(log.lastWasStop || log.lastBreakType == SO_BREAK_END_OF_DOCUMENT);
  }
  bool AtEnd() const { return log.lastBreakType == SO_BREAK_END_OF_DOCUMENT; }
  int32_t Tell() {
    int32_t position = INT32_MIN;
    WMFUZZ_CHECK(VwStreamTell(stream, &position) == 0);
    return position;
  }
  // The honest file accepts every non-negative target; the position reported
  // afterwards is the one asked for, whether the seek stayed in the buffer
  // or not.
  void Seek(int32_t position) {
    const int32_t result = VwStreamSeek(stream, &position);
    if (position >= 0) WMFUZZ_CHECK(result == 0);
    WMFUZZ_CHECK(Tell() == position);
  }
  Point Save() {
    Point p;
    p.position = Tell();
    VwGetData(p.state, proc);
    return p;
  }
  void Restore(const Point &p) {
    Seek(p.position);
    VwSetData(p.state, proc);
  }

  ProcBlock *proc = nullptr;
  InputStream *stream = nullptr;
  EventLog log;

 private:
  FaultyFile file_;
  int reads_ = 0;
};

int32_t PickPosition(uint8_t param, size_t size) {
  if (param == 14) return -1;
  if (param == 15) return static_cast<int32_t>(size) + 100;
  return static_cast<int32_t>(size * param / 13);
}

// The host of the first pass: reads with everything the script asks for in
// between.  Nothing is compared here; the sanitizers and the checks of the
// host objects watch.
void DriveWithScript(const uint8_t *doc, size_t size, bool path64, const BreakScript &script) {
  Host h(doc, size, path64, &script);
  if (h.Open() != 0) h.Seek(0);  // decode it anyway: any bytes must be safe
  h.Section();
  std::vector<Point> saved;
  int repositions = 0;
  for (;;) {
    h.Read();
    const uint8_t control = script.Control(h.log.breaks - 1);
    const uint8_t action = (control >> 1) & 7;
    const uint8_t param = control >> 4;
    switch (action) {
      case 2:
        if (saved.size() < kMaxSavedPoints) saved.push_back(h.Save());
        break;
      case 3:
        if (!saved.empty() && repositions++ < kMaxRepositions) {
          h.Restore(saved[param % saved.size()]);
          continue;
        }
        break;
      case 4:
        if (repositions++ < kMaxRepositions) {
          h.Seek(PickPosition(param, size));
          continue;
        }
        break;
      case 5: {
        h.Section();
        const int32_t a = h.Tell();
        WMFUZZ_CHECK(h.Tell() == a);
        break;
      }
      case 6: {
        // A state from somewhere else: any 156 bytes, here some of the document's.
        uint8_t foreign[WM_SAVED_STATE_SIZE] = {};
        const size_t from = size * param / 16;
        if (from < size) std::memcpy(foreign, doc + from, std::min(sizeof foreign, size - from));
        VwSetData(foreign, h.proc);
        break;
      }
      case 7:
        if (repositions++ < kMaxRepositions) {
          if (h.Open() != 0) h.Seek(0);
          continue;
        }
        break;
      default: break;
    }
    if (h.AtEnd()) break;
  }
}

struct Boundary {
  Point point;
  uint32_t breakIndex;  // the index of the next break
  size_t eventIndex;    // the first event read from here on
};

// A saved state whose tab table has the count 0 re-issues the columns the
// block held before, which are not part of the state: its output depends on
// what was decoded last, not only on the point.
bool DependsOnUnsavedColumns(const Point &p, const uint8_t *doc, size_t size) {
  const int32_t table = SavedTabTablePos(p.state);
  return table > 0 && static_cast<size_t>(table) < size && doc[table] == 0;
}

void CheckResume(const uint8_t *doc, size_t size, bool path64, const BreakScript &script,
                 bool freshBlock, uint8_t middlePick) {
  Host h(doc, size, path64, &script);
  if (h.Open() != 0) h.Seek(0);
  h.Section();
  std::vector<Boundary> boundaries;
  // Right after open: a point there restarts the document.
  boundaries.push_back({h.Save(), h.log.breaks, h.log.events.size()});
  do {
    h.Read();
    // A stop at the end of the document has nothing after it to compare.
    if (!h.AtEnd() && RecordLeft(h.proc) == 0)
      boundaries.push_back({h.Save(), h.log.breaks, h.log.events.size()});
  } while (!h.AtEnd());
  const std::vector<Event> straight = std::move(h.log.events);

  const size_t n = boundaries.size();
  size_t picks[3] = {0, middlePick * (n - 1) / 7, n - 1};
  std::sort(picks, picks + 3);
  const size_t *last = std::unique(picks, picks + 3);
  for (const size_t *pick = picks; pick != last; ++pick) {
    const Boundary &b = boundaries[*pick];
    if (DependsOnUnsavedColumns(b.point, doc, size)) continue;
    std::unique_ptr<Host> fresh;
    Host *r = &h;
    if (freshBlock) {
      fresh = std::make_unique<Host>(doc, size, path64, &script);
      r = fresh.get();
    }
    r->log.events.clear();
    r->log.breaks = b.breakIndex;
    r->Restore(b.point);
    do r->Read();
    while (!r->AtEnd());
    const bool same = r->log.events.size() == straight.size() - b.eventIndex &&
                      std::equal(r->log.events.begin(), r->log.events.end(),
                                 straight.begin() + static_cast<std::ptrdiff_t>(b.eventIndex));
    if (!same) {
      std::fprintf(stderr, "restored at boundary %zu of %zu (position %d, event %zu):\n", *pick, n,
                   b.point.position, b.eventIndex);
      PrintFirstDifference(straight, b.eventIndex, r->log.events);
      Fail("reading on from a restored point differs from reading straight on");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  const uint8_t scriptLength = in.Byte();
  const uint8_t options = in.Byte();
  size_t got = 0;
  const uint8_t *scriptBytes = in.Take(scriptLength, &got);
  BreakScript script;
  script.Set(scriptBytes, got, (options & 1) != 0);
  size_t docSize = 0;
  const uint8_t *doc = in.Rest(&docSize);

  const bool path64 = (options & 2) != 0;
  const uint32_t kb = kBufferKb[(options >> 2) & 3];
  if (kb == 0)
    UTClearGlobalOption(HOST_OPTION_BUFFER_KB);
  else
    UTSetBufferSizeKb(kb);
  const int32_t handles = HostMemoryLiveHandles();

  DriveWithScript(doc, docSize, path64, script);
  CheckResume(doc, docSize, path64, script, (options & 0x10) != 0, options >> 5);

  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  return 0;
}
