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
#include "wordmarc.h"

namespace {

using namespace wmfuzz;

struct Boundary {
  Point point;
  uint32_t breakIndex;  // the index of the next break
  size_t eventIndex;    // the first event read from here on
};

void CheckResume(const uint8_t *doc, size_t size, bool path64, const BreakScript &script,
                 bool freshBlock, uint8_t middlePick) {
  Host h(LinkedModule(), doc, size, path64, &script);
  if (h.Open() != WM_OK) h.Seek(0);
  h.Section();
  std::vector<Boundary> boundaries;
  // Right after open: a point there restarts the document.
  boundaries.push_back({h.Save(), h.recorder.breaks, h.recorder.calls.size()});
  do {
    h.Read();
    // A stop at the end of the document has nothing after it to compare.
    if (!h.AtEnd() && RecordLeft(h.proc) == 0)
      boundaries.push_back({h.Save(), h.recorder.breaks, h.recorder.calls.size()});
  } while (!h.AtEnd());
  const std::vector<Call> straight = std::move(h.recorder.calls);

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
      // Compared with the straight run, which checked every argument.
      fresh = std::make_unique<Host>(LinkedModule(), doc, size, path64, &script,
                                     HostOptions{.checkArguments = false});
      r = fresh.get();
    }
    r->recorder.calls.clear();
    r->recorder.breaks = b.breakIndex;
    r->Restore(b.point);
    do r->Read();
    while (!r->AtEnd());
    if (!SameCalls(straight, b.eventIndex, r->recorder.calls)) {
      std::fprintf(stderr, "restored at boundary %zu of %zu (position %d, event %zu):\n", *pick, n,
                   b.point.position, b.eventIndex);
      PrintFirstDifference(straight, b.eventIndex, r->recorder.calls);
      Fail("reading on from a restored point differs from reading straight on");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const ScriptedInput in = ReadScriptedInput(data, size);
  CheckOk(LinkedModule().SetBufferSizeKb(in.bufferKb()), "the buffer option");
  const int32_t handles = HostMemoryLiveHandles();

  {
    Host h(LinkedModule(), in.doc, in.docSize, in.path64(), &in.script);
    DriveWithScript(h, in.doc, in.docSize, in.script);
  }
  CheckResume(in.doc, in.docSize, in.path64(), in.script, (in.options & 0x10) != 0,
              in.options >> 5);

  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  return 0;
}
