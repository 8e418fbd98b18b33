// The module's plain decoding, fast: open, section, then reads at the break
// answers the input gives, in one chunk or in many.  A run in chunks is
// decoded twice: read straight on by one host, and handed from one block
// and stream to another at every stop after a break that ended its record;
// handed on, it must make exactly the calls it made read straight on.  A run
// in one chunk must make the calls of one answered "go on" plainly, whatever
// "go on" answers its script gave.  No other host action, and at most two
// decodes an input, so that inputs of a few kilobytes run by the thousand a
// second; session_fuzzer and hostile_file_fuzzer do the rest.
//
// Input:
//   byte 0    n, the number of script bytes
//   byte 1    options: bit 0 stop at every break past the script, bit 1 the
//             64-bit positioning path, bits 2-3 the buffer size, bit 4 leave
//             the tab-stop and special routines unregistered
//   n bytes   the script: byte i answers break i (bit 0: 1 stops; bits 6-7
//             which "go on" answer otherwise)
//   the rest  the document
#include <cstdint>
#include <utility>
#include <vector>

#include "fuzz_host.h"
#include "host_memory.h"
#include "wordmarc.h"

namespace {

using namespace wmfuzz;

struct Options {
  bool path64;
  bool sparse;
};

// The runs compared with the straight one, which checks every argument.
HostOptions Compared(const Options &o) { return {.sparse = o.sparse, .checkArguments = false}; }

void OpenAndSection(Host &h) {
  if (h.Open() != WM_OK) h.Seek(0);  // decode it anyway: any bytes must be safe
  h.Section();
}

void OneChunk(const uint8_t *doc, size_t size, Options o, Recorder &log) {
  const BreakScript goOn;  // every break but the end answered "go on"
  Host h(LinkedModule(), doc, size, o.path64, &goOn, Compared(o), &log);
  OpenAndSection(h);
  h.Read();
  WMFUZZ_CHECK(h.AtEnd());  // one call reads the whole document
}

// The chunks read straight on, one call after another; the number of calls.
int Straight(const uint8_t *doc, size_t size, Options o, const BreakScript &script, Recorder &log) {
  Host h(LinkedModule(), doc, size, o.path64, &script, {.sparse = o.sparse}, &log);
  OpenAndSection(h);
  int reads = 0;
  do h.Read(), ++reads;
  while (!h.AtEnd());
  return reads;
}

// The same chunks, handed between two hosts: at a stop after a break that
// ended its record, the host takes the position and the saved state, and the
// other block and stream restore them and read on.
void HandedOn(const uint8_t *doc, size_t size, Options o, const BreakScript &script,
              Recorder &log) {
  Host first(LinkedModule(), doc, size, o.path64, &script, Compared(o), &log);
  Host second(LinkedModule(), doc, size, o.path64, &script, Compared(o), &log);
  Host *reading = &first, *waiting = &second;
  OpenAndSection(first);
  for (;;) {
    reading->Read();
    if (reading->AtEnd()) break;
    if (RecordLeft(reading->proc) != 0) continue;  // a chunk must begin with a record
    const Point point = reading->Save();
    if (DependsOnUnsavedColumns(point, doc, size)) continue;
    waiting->Restore(point);
    std::swap(reading, waiting);
  }
}

void ExpectSame(const std::vector<Call> &expected, const std::vector<Call> &got, const char *what) {
  if (SameCalls(expected, 0, got)) return;
  PrintFirstDifference(expected, 0, got);
  Fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const ScriptedInput in = ReadScriptedInput(data, size);
  const Options o{in.path64(), (in.options & 0x10) != 0};
  CheckOk(LinkedModule().SetBufferSizeKb(in.bufferKb()), "the buffer option");
  const int32_t handles = HostMemoryLiveHandles();

  // A script that never stops reads the document in one chunk: then only
  // its "go on" answers can matter, and they must not.
  Recorder straight, other;
  if (Straight(in.doc, in.docSize, o, in.script, straight) > 1) {
    HandedOn(in.doc, in.docSize, o, in.script, other);
    ExpectSame(straight.calls, other.calls,
               "chunks handed to another block differ from chunks read straight on");
  } else if (in.script.scripted() != 0) {
    OneChunk(in.doc, in.docSize, o, other);
    ExpectSame(other.calls, straight.calls, "another \"go on\" answer changed the output");
  }

  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  return 0;
}
