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
#include <memory>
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
size_t CallBound(const wmh_file_faults &faults, size_t docSize) {
  const uint64_t overstated = faults.overstate_by != 0 ? kMaxOverstatedBytes : 0;
  const uint64_t decoded = (1 + kMaxRepositions) * (docSize + overstated);
  return static_cast<size_t>(kEventsPerByte * decoded + kEventsPerRead * Host::kMaxReads);
}

struct Config {
  int32_t bufferKb = kUnset;
  int path = 0;  // 0: 32-bit; 1: 64-bit; 2: query allows it but tell64 is null; 3: seek64 null
  bool sparse = false;
  wmhost::File *file = nullptr;
  bool checkArguments = true;  // the plain file's run is compared with a checked one
};

void SetBuffer(int32_t kb) {
  if (kb == kUnset)
    UTClearGlobalOption(HOST_OPTION_BUFFER_KB);
  else
    UTSetBufferSizeKb(static_cast<uint32_t>(kb));
}

// The positioning path of the configuration, kept with the file's other faults.
void SetPath(wmhost::File &file, int path) {
  wmh_file_faults faults = file.faults();
  faults.path = WMH_PATH_CUSTOM;
  faults.query_answer = path == 0 ? 1 : 0;
  faults.offer_seek64 = path != 3;
  faults.offer_tell64 = path != 2;
  CheckOk(file.SetFaults(faults), "the positioning path");
}

int32_t PickPosition(uint8_t param, size_t size) {
  if (param == 15) return -1;
  return static_cast<int32_t>(size * param / 14);
}

// Section, then reads to the end of the document, with what the script
// asks for at each stop.  The file may fail any call: the entry points are
// called without the checks of an honest file.
void ReadToEnd(Host &h, const BreakScript &script, size_t size, const WmSavedState &start) {
  int32_t zero = 0;
  h.module.streamSection(h.stream, h.proc);
  int repositions = 0;
  for (;;) {
    h.Read();
    const uint8_t control = script.Control(h.recorder.breaks - 1);
    const uint8_t param = control >> 4;
    switch ((control >> 1) & 3) {
      case 1: {
        int32_t here = INT32_MIN;
        WMFUZZ_CHECK(h.module.streamTell(h.stream, &here) == 0);
        h.module.streamSeek(h.stream, &here);
        break;
      }
      case 2:
        if (repositions++ < kMaxRepositions) {
          int32_t to = PickPosition(param, size);
          h.module.streamSeek(h.stream, &to);
          continue;
        }
        break;
      case 3:
        if (repositions++ < kMaxRepositions) {
          h.module.streamSeek(h.stream, &zero);
          h.module.setData(&start, h.proc);
          continue;
        }
        break;
      default: break;
    }
    if (h.AtEnd()) break;
  }
}

// Open, section, reads to the end of the document; the calls.  With
// `afterHealing`, the file then stops failing and the same stream and block
// decode the document once more from the start, with the state open left:
// the calls of that pass go there.
std::vector<Call> Decode(const Config &config, size_t size, const BreakScript &script,
                         std::vector<Call> *afterHealing = nullptr) {
  wmhost::File &file = *config.file;
  SetPath(file, config.path);
  SetBuffer(config.bufferKb);

  Host h(LinkedModule(), file, &script,
         {.sparse = config.sparse, .checkArguments = config.checkArguments});
  h.recorder.maxCalls = CallBound(file.faults(), size);
  FileInfo info{};
  const int32_t opened = h.module.streamOpen(h.stream, 0, 0, &info, h.proc);
  WMFUZZ_CHECK(opened == WM_OK || opened == WM_OPEN_NOT_A_DOCUMENT);
  WmSavedState start;
  h.module.getData(&start, h.proc);
  int32_t zero = 0;
  h.module.streamSeek(h.stream, &zero);  // decode whatever open said
  ReadToEnd(h, script, size, start);
  std::vector<Call> calls = std::move(h.recorder.calls);

  if (afterHealing != nullptr) {
    wmh_file_faults healed = file.faults();
    healed.fail_read_call = healed.fail_seek_call = healed.fail_tell_call = 0;
    CheckOk(file.SetFaults(healed), "healing the file");
    h.recorder.calls.clear();
    h.recorder.breaks = 0;
    h.module.streamSeek(h.stream, &zero);
    h.module.setData(&start, h.proc);
    ReadToEnd(h, script, size, start);
    *afterHealing = std::move(h.recorder.calls);
  }
  return calls;  // the host's end checks VwLocalDown hands back the file
}

// The host allocator refuses the block, or its lock: null, nothing held.
void RefusedBlock(bool lockFails) {
  const int32_t handles = HostMemoryLiveHandles();
  if (lockFails)
    HostMemoryFailNextLock();
  else
    HostMemoryFailAllocations(0, 1);
  WMFUZZ_CHECK(LinkedModule().entries().allocProc() == nullptr);
  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  HostMemoryReset();
}

// A call number of the input (counted from 0, `none` for never) as the
// library's fault settings count it (from 1, 0 for never).
uint32_t CallNumber(uint32_t fromZero, uint32_t none) {
  return fromZero == none ? 0 : fromZero + 1;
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

  wmh_file_faults faults{};
  faults.max_read_bytes = maxRead;
  faults.fail_read_call = CallNumber(failRead, 0xFFFF);
  faults.fail_reads_from_then_on = (b0 & 0x80) != 0;
  faults.failed_read_count = 0xDEAD;  // to be disregarded
  faults.fail_seek_call = CallNumber(failSeek, 0xFF);
  faults.fail_tell_call = CallNumber(failTell, 0xFFFF);
  faults.overstate_by = kExtraCount[b7 & 7];
  faults.overstate_every_read = faults.overstate_by != 0;
  faults.overstate_limit = kMaxOverstatedBytes;
  faults.tell_skew = kTellSkew[(b7 >> 3) & 3];
  faults.ignore_positions = (b7 & 0x20) != 0;
  faults.poison_byte = 0xA5 + 1;
  const std::unique_ptr<wmhost::MemoryFile> hostile =
      wmhost::MemoryFile::Borrow(doc, docSize, "hostile file");
  CheckOk(hostile->SetFaults(faults), "the hostile file's faults");
  const Config config{kBufferKb[b0 & 7], (b0 >> 3) & 3, (b0 & 0x40) != 0, hostile.get()};
  // A file that lies about counts or positions hands the module bytes it
  // never delivered, and the stream may keep a tab table read from them for
  // later chunks: only a file whose calls merely failed gets the second
  // pass, once it stops failing.
  const bool liar = faults.overstate_by != 0 || faults.ignore_positions != 0;
  const bool failing =
      faults.fail_read_call != 0 || faults.fail_seek_call != 0 || faults.fail_tell_call != 0;
  const bool honest = !liar && !failing;
  std::vector<Call> healed;
  const std::vector<Call> calls =
      Decode(config, docSize, script, failing && !liar ? &healed : nullptr);
  WMFUZZ_CHECK(!calls.empty() && calls.back().routine == SO_EMIT_BREAK &&
               calls.back().a == SO_BREAK_END_OF_DOCUMENT);

  // Short reads, either positioning path, any buffer size and a wrong tell
  // must leave the output as a plain file gives it; failed calls must leave
  // nothing behind: once the file stops failing, the same stream read from
  // the start gives the plain file's output.
  if (!liar) {
    const std::unique_ptr<wmhost::MemoryFile> plain = DocumentFile(doc, docSize, false);
    const Config reference{kUnset, 0, config.sparse, plain.get(), false};
    const std::vector<Call> expected = Decode(reference, docSize, script);
    const std::vector<Call> &compared = honest ? calls : healed;
    if (!SameCalls(expected, 0, compared)) {
      PrintFirstDifference(expected, 0, compared);
      Fail(honest ? "an absorbable host misbehaviour changed the output"
                  : "the stream did not recover once the host stopped failing");
    }
  }
  SetBuffer(kUnset);
  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  return 0;
}
