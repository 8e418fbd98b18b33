// The optimised module against the reference build, loaded side by side
// with dlopen (neither is linked): both decode the same input, in one chunk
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
#include <string>
#include <utility>
#include <vector>

#include "fuzz_host.h"
#include "host_memory.h"
#include "host_options.h"
#include "module_api.h"
#include "wordmarc.h"

namespace {

using namespace wmfuzz;

constexpr uint32_t kBufferKb[4] = {0, 1, 3, 16};  // 0: option unset, 2048 bytes
constexpr uint64_t kCallbackPeriod[2] = {97, 5};
// Each seek back undoes a byte of progress: bounded, so a run still ends.
constexpr int kMaxSeeksBack = 64;

Module EntryPoints(const wmbench::ModuleApi &m) {
  return {m.allocProc,  m.freeProc,   m.localUp,       m.localDown,  m.setSoRtn,
          m.setUser,    m.streamOpen, m.streamSection, m.streamRead, m.streamTell,
          m.streamSeek, m.getData,    m.setData};
}

// A build loaded once, before the first input, and never unloaded.
struct LoadedBuild {
  wmbench::ModuleApi api;
  Module entryPoints{};
};
const LoadedBuild *optimised = nullptr;
const LoadedBuild *reference = nullptr;

const LoadedBuild *Load(const char *name) {
  auto *build = new LoadedBuild;
  if (!build->api.Load(wmbench::ExecutableDirectory() + "/" + name)) {
    std::fprintf(stderr, "cannot load %s: %s\n", name, build->api.error.c_str());
    std::abort();
  }
  build->entryPoints = EntryPoints(build->api);
  return build;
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
  uint8_t state[WM_SAVED_STATE_SIZE];
  cb.host->module.getData(state, cb.host->proc);
  state[offsetof(WmSavedState, attr2Open)] = 1;
  cb.host->module.setData(state, cb.host->proc);
}

struct Options {
  bool path64;
  bool sparse;
  Callback callback;
  uint64_t period;
};

struct Transcript {
  std::vector<Event> events;
  std::vector<Point> stops;  // the position and saved state after every read
};

Transcript Decode(const Module &module, const uint8_t *doc, size_t size, const Options &o,
                  const BreakScript &script) {
  Host h(module, doc, size, o.path64, &script, o.sparse);
  CharCallback cb{&h, o.callback, o.period};
  if (o.callback != kNone) {
    h.log.afterChar = &AfterChar;
    h.log.afterCharContext = &cb;
  }
  Transcript t;
  DriveWithScript(h, doc, size, script, &t.stops);
  t.events = std::move(h.log.events);
  return t;
}

void Compare(const uint8_t *doc, size_t size, const Options &o, const BreakScript &script,
             const char *how) {
  const Transcript expected = Decode(reference->entryPoints, doc, size, o, script);
  const Transcript got = Decode(optimised->entryPoints, doc, size, o, script);
  if (!SameEvents(expected.events, 0, got.events)) {
    std::fprintf(stderr, "read %s, the reference build and the module part:\n", how);
    PrintFirstDifference(expected.events, 0, got.events);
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
    for (size_t b = 0; b < sizeof e.state; ++b) {
      if (e.state[b] != g.state[b]) {
        std::fprintf(stderr, "read %s, after read %zu: saved state byte %zu is %u, reference %u\n",
                     how, i, b, g.state[b], e.state[b]);
        Fail("the module's saved state differs from the reference build's after a read");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  optimised = Load("libwordmarc.so");
  reference = Load("libwordmarc_reference.so");
  // Two builds, not one loaded twice.
  WMFUZZ_CHECK(optimised->entryPoints.streamRead != reference->entryPoints.streamRead);
  return 0;
}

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

  const Options o{(options & 2) != 0, (options & 0x10) != 0,
                  static_cast<Callback>((options >> 5) & 3), kCallbackPeriod[options >> 7]};
  const uint32_t kb = kBufferKb[(options >> 2) & 3];
  if (kb == 0)
    UTClearGlobalOption(HOST_OPTION_BUFFER_KB);
  else
    UTSetBufferSizeKb(kb);
  const int32_t handles = HostMemoryLiveHandles();

  const BreakScript goOn;  // every break but the end answered "go on"
  Compare(doc, docSize, o, goOn, "in one chunk");
  Compare(doc, docSize, o, script, "in chunks");

  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  return 0;
}
