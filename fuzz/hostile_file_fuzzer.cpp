// A hostile host file: short reads, reads, seeks and tells that fail at
// calls the input chooses, counts that overstate what was read (by 64 KiB in
// all at most), a file that ignores positioning, tells that report the wrong
// position; the 32-bit and the 64-bit path; several buffer sizes.  Every
// run must end with the end-of-document break, and nothing may crash, leak
// or hang.
//
// A file that misbehaves only in ways a correct module absorbs (short
// reads, another path or buffer size, a wrong tell) must give exactly the
// output of a plain file; one whose calls failed must, once it stops
// failing, give that output when the same stream reads from the start again.
//
// Input:
//   byte 0     bits 0-2 buffer size, bits 3-4 positioning path, bit 5 stop at
//              every break past the script, bit 6 leave the tab-stop and
//              special routines unregistered, bit 7 every read from the
//              failing one on fails
//   byte 1     most bytes per read (0: all wanted)
//   bytes 2-3  the read call that fails (0xFFFF: none)
//   byte 4     the seek call that fails (0xFF: none)
//   bytes 5-6  the tell call that fails (0xFFFF: none)
//   byte 7     bits 0-2 overstated count, bits 3-4 tell skew, bit 5 positions
//              ignored, bits 6-7 both set: fail the block allocation instead
//   byte 8     n, the number of script bytes
//   n bytes    the script: byte i answers break i (bit 0: 1 stops) and, at a
//              stop, bits 1-2 say what the host does before the next read
//   the rest   the document
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_host.h"
#include "host_memory.h"
#include "host_options.h"
#include "wordmarc.h"

namespace {

using namespace wmfuzz;

constexpr int32_t kUnset = -1;
// 0 and 2 GiB (too large for a signed 32-bit count) fall back to the default.
constexpr int32_t kBufferKb[8] = {kUnset, 0, 1, 2, 3, 8, 64, 2 * 1024 * 1024};
constexpr uint32_t kExtraCount[8] = {0, 0, 0, 0, 1, 7, 300, 70000};
constexpr int64_t kTellSkew[4] = {0, 1, -4096, int64_t{1} << 32};
constexpr int kMaxReads = 4096;
constexpr int kMaxRepositions = 8;

// A file that overstates its counts hands the module bytes that no read
// placed, up to this many in all, then reports true counts.  Unbounded, a
// file that also ignores positioning would hand a whole buffer for every
// byte or two it advances: the output would grow with the buffer size over
// the bytes per read, to thousands of times the document.
constexpr uint64_t kMaxOverstatedBytes = 64 * 1024;

// The most output calls one decode can make.  Each pass over the document
// (the first, and one per reposition) decodes at most its bytes and, from
// an overstating file, the bytes no read placed, each making at most
// kEventsPerByte calls.  Each VwStreamRead call adds what takes no bytes:
// the chunk start's attributes, spacing, indent and tab set, the decimal
// tab sets a few tabs can bring, and an escape cut by the end of the input,
// whose missing bytes all decode (as -1).
constexpr uint64_t kEventsPerByte = 8;
constexpr uint64_t kEventsPerRead = 2048;
size_t EventBound(const FaultyFile &file, size_t docSize) {
  const uint64_t overstated = file.extraCount != 0 ? kMaxOverstatedBytes : 0;
  const uint64_t decoded = (1 + kMaxRepositions) * (docSize + overstated);
  return static_cast<size_t>(kEventsPerByte * decoded + kEventsPerRead * kMaxReads);
}

struct Config {
  int32_t bufferKb = kUnset;
  int path = 0;  // 0: 32-bit; 1: 64-bit; 2: query allows it but tell64 is null; 3: seek64 null
  bool sparse = false;
  FaultyFile *file = nullptr;
};

void SetBuffer(int32_t kb) {
  if (kb == kUnset)
    UTClearGlobalOption(HOST_OPTION_BUFFER_KB);
  else
    UTSetBufferSizeKb(static_cast<uint32_t>(kb));
}

int32_t PickPosition(uint8_t param, size_t size) {
  if (param == 15) return -1;
  return static_cast<int32_t>(size * param / 14);
}

// Section, then reads to the end of the document, with what the script
// asks for at each stop.
void ReadToEnd(InputStream *stream, ProcBlock *proc, EventLog &log, const BreakScript &script,
               size_t size, const uint8_t *start) {
  int32_t zero = 0;
  VwStreamSection(stream, proc);
  int reads = 0, repositions = 0;
  for (;;) {
    WMFUZZ_CHECK(++reads <= kMaxReads);
    WMFUZZ_CHECK(VwStreamRead(stream, proc) == 0);
    // The end of the document ends the call whatever the host answered.
    WMFUZZ_CHECK(log.lastWasStop || log.lastBreakType == SO_BREAK_END_OF_DOCUMENT);
    const uint8_t control = script.Control(log.breaks - 1);
    const uint8_t param = control >> 4;
    switch ((control >> 1) & 3) {
      case 1: {
        int32_t here = INT32_MIN;
        WMFUZZ_CHECK(VwStreamTell(stream, &here) == 0);
        VwStreamSeek(stream, &here);
        break;
      }
      case 2:
        if (repositions++ < kMaxRepositions) {
          int32_t to = PickPosition(param, size);
          VwStreamSeek(stream, &to);
          continue;
        }
        break;
      case 3:
        if (repositions++ < kMaxRepositions) {
          VwStreamSeek(stream, &zero);
          VwSetData(start, proc);
          continue;
        }
        break;
      default: break;
    }
    if (log.lastBreakType == SO_BREAK_END_OF_DOCUMENT) break;
  }
}

// Open, section, reads to the end of the document; the events.  With
// `afterHealing`, the file then stops failing and the same stream and block
// decode the document once more from the start, with the state open left:
// the events of that pass go there.
std::vector<Event> Decode(const Config &config, size_t size, const BreakScript &script,
                          std::vector<Event> *afterHealing = nullptr) {
  FaultyFile &file = *config.file;
  file.queryAnswer = config.path == 0 ? 1 : 0;
  file.OfferSlots64(config.path != 3, config.path != 2);
  SetBuffer(config.bufferKb);

  ProcBlock *proc = VwAllocProc();
  WMFUZZ_CHECK(proc != nullptr);
  InputStream *stream = nullptr;
  VwLocalUp(&file.host, &stream, proc);
  WMFUZZ_CHECK(stream != nullptr);
  EventLog log;
  log.script = &script;
  log.maxEvents = EventBound(file, size);
  log.Attach(LinkedModule(), proc, config.sparse);

  FileInfo info{};
  const int32_t opened = VwStreamOpen(stream, 0, 0, &info, proc);
  WMFUZZ_CHECK(opened == WM_OK || opened == WM_OPEN_NOT_A_DOCUMENT);
  uint8_t start[WM_SAVED_STATE_SIZE];
  VwGetData(start, proc);
  int32_t zero = 0;
  VwStreamSeek(stream, &zero);  // decode whatever open said
  ReadToEnd(stream, proc, log, script, size, start);
  std::vector<Event> events = std::move(log.events);

  if (afterHealing != nullptr) {
    file.failReadAt = file.failSeekAt = file.failTellAt = -1;
    log.events.clear();
    log.breaks = 0;
    VwStreamSeek(stream, &zero);
    VwSetData(start, proc);
    ReadToEnd(stream, proc, log, script, size, start);
    *afterHealing = std::move(log.events);
  }

  HostFile *back = nullptr;
  VwLocalDown(stream, &back);
  WMFUZZ_CHECK(back == &file.host);
  VwFreeProc(proc);
  return events;
}

// The host allocator refuses the block, or its lock: null, nothing held.
void RefusedBlock(bool lockFails) {
  const int32_t handles = HostMemoryLiveHandles();
  if (lockFails)
    HostMemoryFailNextLock();
  else
    HostMemoryFailAllocations(0, 1);
  WMFUZZ_CHECK(VwAllocProc() == nullptr);
  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  HostMemoryReset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  const uint8_t b0 = in.Byte();
  const uint8_t maxRead = in.Byte();
  const uint16_t failRead = static_cast<uint16_t>(in.Byte() << 8 | in.Byte());
  const uint8_t failSeek = in.Byte();
  const uint16_t failTell = static_cast<uint16_t>(in.Byte() << 8 | in.Byte());
  const uint8_t b7 = in.Byte();
  const uint8_t scriptLength = in.Byte();
  size_t got = 0;
  const uint8_t *scriptBytes = in.Take(scriptLength, &got);
  BreakScript script;
  script.Set(scriptBytes, got, (b0 & 0x20) != 0);
  size_t docSize = 0;
  const uint8_t *doc = in.Rest(&docSize);

  if ((b7 & 0xC0) == 0xC0) {
    RefusedBlock((b7 & 1) != 0);
    return 0;
  }
  const int32_t handles = HostMemoryLiveHandles();

  FaultyFile hostile(doc, docSize);
  hostile.maxRead = maxRead;
  hostile.failReadAt = failRead == 0xFFFF ? -1 : failRead;
  hostile.failReadsFromThenOn = (b0 & 0x80) != 0;
  hostile.failSeekAt = failSeek == 0xFF ? -1 : failSeek;
  hostile.failTellAt = failTell == 0xFFFF ? -1 : failTell;
  hostile.extraCount = kExtraCount[b7 & 7];
  hostile.overstatedLimit = kMaxOverstatedBytes;
  hostile.tellSkew = kTellSkew[(b7 >> 3) & 3];
  hostile.ignorePositions = (b7 & 0x20) != 0;
  Config config{kBufferKb[b0 & 7], (b0 >> 3) & 3, (b0 & 0x40) != 0, &hostile};
  // A file that lies about counts or positions hands the module bytes it
  // never delivered, and the stream may keep a tab table read from them for
  // later chunks: only a file whose calls merely failed gets the second
  // pass, once it stops failing.
  const bool liar = hostile.extraCount != 0 || hostile.ignorePositions;
  const bool honest = hostile.honest();  // before the healing
  std::vector<Event> healed;
  const std::vector<Event> events =
      Decode(config, docSize, script, honest || liar ? nullptr : &healed);
  WMFUZZ_CHECK(!events.empty() && events.back().routine == SO_EMIT_BREAK &&
               events.back().a == SO_BREAK_END_OF_DOCUMENT);

  // Short reads, either positioning path, any buffer size and a wrong tell
  // must leave the output as a plain file gives it; failed calls must leave
  // nothing behind: once the file stops failing, the same stream read from
  // the start gives the plain file's output.
  if (!liar) {
    FaultyFile plain(doc, docSize);
    const Config reference{kUnset, 0, config.sparse, &plain};
    const std::vector<Event> expected = Decode(reference, docSize, script);
    const std::vector<Event> &got = honest ? events : healed;
    if (!SameEvents(expected, 0, got)) {
      PrintFirstDifference(expected, 0, got);
      Fail(honest ? "an absorbable host misbehaviour changed the output"
                  : "the stream did not recover once the host stopped failing");
    }
  }
  SetBuffer(kUnset);
  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  return 0;
}
