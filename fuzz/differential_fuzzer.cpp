// The optimised module against the reference build, loaded side by side
// by the host library's loader (neither is linked): both decode the same input, in one chunk
// and in chunks with the host's actions between them, and must make the
// same output calls with the same arguments, and stand at the same position
// with the same saved state at every stop.  A character routine can call
// back into the module, moving the stream back or reopening an attribute
// through the saved state, which ends the optimised build's runs of
// characters.
//
// Input:
//   byte 0    n, the number of script bytes
//   byte 1    options: bit 0 stop at every break past the script, bit 1 the
//             64-bit positioning path, bits 2-3 the buffer size, bit 4 leave
//             the tab-stop and special routines unregistered, bits 5-6 what
//             the character routine does now and then (0 nothing, 1 seek
//             back a byte, 2 reopen attribute 2, 3 both in turn), bit 7 how
//             often (every 97th or every 5th character)
//   n bytes   the script: byte i answers break i (bit 0: 1 stops) and, at a
//             stop, says what the host does before the next read (bits 1-3
//             the action, bits 4-7 its parameter), as in session_fuzzer
//   the rest  the document
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_host.h"
#include "host_memory.h"
#include "module/module.h"
#include "wordmarc.h"

namespace {

using namespace wmfuzz;

constexpr uint64_t kCallbackPeriod[2] = {97, 5};
// Each seek back undoes a byte of progress: bounded, so a run still ends.
constexpr int kMaxSeeksBack = 64;

// The builds, loaded once before the first input by the host library's
// loader, each with its own handle, and never unloaded.
const wmhost::Module *optimised = nullptr;
const wmhost::Module *reference = nullptr;

const wmhost::Module *Load(const std::string &path) {
  std::unique_ptr<wmhost::Module> module;
  CheckOk(wmhost::Module::Load(path, module), "loading a build of the module");
  return module.release();
}

enum Callback { kNone = 0, kSeekBack = 1, kReopenAttribute2 = 2, kBothInTurn = 3 };

// What the character routine does, on the host whose routine it is.
struct CharCallback {
  Host *host;
  Callback what;
  uint64_t period;
  uint64_t chars = 0;
  int seeksBack = 0;
};

void AfterChar(void *context) {
  CharCallback &cb = *static_cast<CharCallback *>(context);
  if (++cb.chars % cb.period != 0) return;
  const bool odd = (cb.chars / cb.period) % 2 != 0;
  if (cb.what == kSeekBack || (cb.what == kBothInTurn && odd)) {
    if (cb.seeksBack++ < kMaxSeeksBack) cb.host->Seek(cb.host->Tell() - 1);
    return;
  }
  WmSavedState state;
  cb.host->module.getData(&state, cb.host->proc);
  state.attr2Open = 1;
  cb.host->module.setData(&state, cb.host->proc);
}

struct Options {
  bool path64;
  bool sparse;
  Callback callback;
  uint64_t period;
};

struct Transcript {
  std::vector<Call> calls;
  std::vector<Point> stops;  // the position and saved state after every read
};

Transcript Decode(const wmhost::Module &module, const uint8_t *doc, size_t size, const Options &o,
                  const BreakScript &script) {
  // The character routine acts during its call: the characters one by one.
  Host h(module, doc, size, o.path64, &script,
         {.sparse = o.sparse, .charsOneByOne = o.callback != kNone});
  CharCallback cb{&h, o.callback, o.period};
  if (o.callback != kNone) {
    h.recorder.afterChar = &AfterChar;
    h.recorder.afterCharContext = &cb;
  }
  Transcript t;
  DriveWithScript(h, doc, size, script, &t.stops);
  t.calls = std::move(h.recorder.calls);
  return t;
}

void Compare(const uint8_t *doc, size_t size, const Options &o, const BreakScript &script,
             const char *how) {
  const Transcript expected = Decode(*reference, doc, size, o, script);
  const Transcript got = Decode(*optimised, doc, size, o, script);
  if (!SameCalls(expected.calls, 0, got.calls)) {
    std::fprintf(stderr, "read %s, the reference build and the module part:\n", how);
    PrintFirstDifference(expected.calls, 0, got.calls);
    Fail("the module's output calls differ from the reference build's");
  }
  // The same calls mean the same breaks, so the same stops.
  WMFUZZ_CHECK(expected.stops.size() == got.stops.size());
  for (size_t i = 0; i < got.stops.size(); ++i) {
    const Point &e = expected.stops[i], &g = got.stops[i];
    if (e.position != g.position) {
      std::fprintf(stderr, "read %s, after read %zu: position %d, reference %d\n", how, i,
                   g.position, e.position);
      Fail("the module stands elsewhere than the reference build after a read");
    }
    const auto *es = reinterpret_cast<const uint8_t *>(&e.state);
    const auto *gs = reinterpret_cast<const uint8_t *>(&g.state);
    for (size_t b = 0; b < sizeof e.state; ++b) {
      if (es[b] != gs[b]) {
        std::fprintf(stderr, "read %s, after read %zu: saved state byte %zu is %u, reference %u\n",
                     how, i, b, gs[b], es[b]);
        Fail("the module's saved state differs from the reference build's after a read");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  optimised = Load(wmhost::Module::BesideExecutable());
  const std::string &path = optimised->path();
  reference = Load(path.substr(0, path.rfind('/') + 1) + "libwordmarc_reference.so");
  // Two builds, not one loaded twice.
  WMFUZZ_CHECK(optimised->entries().streamRead != reference->entries().streamRead);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const ScriptedInput in = ReadScriptedInput(data, size);
  const Options o{in.path64(), (in.options & 0x10) != 0,
                  static_cast<Callback>((in.options >> 5) & 3), kCallbackPeriod[in.options >> 7]};
  // Both builds take the option from the one option library they share.
  CheckOk(optimised->SetBufferSizeKb(in.bufferKb()), "the buffer option");
  const int32_t handles = HostMemoryLiveHandles();

  const BreakScript goOn;  // every break but the end answered "go on"
  Compare(in.doc, in.docSize, o, goOn, "in one chunk");
  Compare(in.doc, in.docSize, o, in.script, "in chunks");

  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  return 0;
}
