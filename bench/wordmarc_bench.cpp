// wordmarc_bench: the module against the floor of its interface, side by
// side in one run, on generated documents.
//
//   wordmarc_bench [--quick]        the whole table and the targets
//   wordmarc_bench once WHAT KIND KIB MODE BUFKB
//                                   one decode (WHAT: module, reference or
//                                   floor) for callgrind; collection is
//                                   switched on around it alone
//
// Within a round the floor and the reading modes run one after another on
// the same document; times are each variant's best, ratios the median of
// the per-round ratios.  The floor is a module of its own (floor_module.h),
// loaded as the module is and driven by the same host; the same floor
// compiled into this executable is shown beside it ("floor in exe").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_host.h"
#include "documents.h"
#include "floor_module.h"
#include "heap_meter.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// Flips callgrind's collection state, so its uses come in pairs: the first turns collection on if
// callgrind was started with it off, the second turns it off again. Outside valgrind the request
// does nothing.
#define WM_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
// Expands to nothing without valgrind's header, so the decode in Once still builds and runs but is
// not singled out for callgrind.
#define WM_TOGGLE_COLLECT()
#endif

namespace wmbench {
namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kKiB = size_t{1} << 10;

// How long TimeVariants repeats a case. minRounds and minSeconds must both be reached before the
// normal stop; maxRounds is a hard limit, and maxSeconds can end a slow case before minRounds.
struct Rounds {
  int minRounds;
  int maxRounds;
  double minSeconds;  // per case, all variants together, before stopping
  double maxSeconds;  // per case: stop after two rounds once this is spent
};

// Wall-clock time of one call, on a clock that does not jump when the system time is set.
double Seconds(const std::function<void()> &f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The times of several variants, run one after another in each round.
struct Timing {
  // Indexed in the order the variants were passed to TimeVariants; callers rely on these
  // positions.
  std::vector<double> best;                 // each variant's best time
  std::vector<std::vector<double>> rounds;  // each round's time of every variant

  // The median over the rounds of variant a's time over variant b's, both
  // from the same round: the machine's speed drifts between rounds (other
  // work, clock changes), much less within one.
  double PairedRatio(size_t a, size_t b) const {
    // At least one round must have been timed. Ratios 1.2, 1.5 and 1.3 give 1.3; with a fourth of
    // 1.6 the middle pair gives (1.3 + 1.5) / 2 = 1.4.
    std::vector<double> ratios;
    for (const std::vector<double> &r : rounds) ratios.push_back(r[a] / r[b]);
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    return n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  }
};

// Runs each variant once per round, in the given order. The limits are checked between rounds, not
// inside one, so every stored round holds a time for every variant, as PairedRatio needs.
Timing TimeVariants(const std::vector<std::function<void()>> &variants, Rounds r) {
  Timing t;
  // Larger than any real time, so the first round replaces it.
  t.best.assign(variants.size(), 1e300);
  double spent = 0;
  for (int round = 0; round < r.maxRounds; ++round) {
    if (round >= r.minRounds && spent >= r.minSeconds) break;
    // With the quick limits {3, 5, 0.3, 3.0}, rounds of 1.6 s have spent 3.2 s after two, so the
    // case ends there although minRounds is 3. Rounds of 0.05 s never reach 0.3 s and run to the
    // maximum of five.
    if (round >= 2 && spent >= r.maxSeconds) break;
    std::vector<double> times;
    for (size_t i = 0; i < variants.size(); ++i) {
      const double seconds = Seconds(variants[i]);
      times.push_back(seconds);
      t.best[i] = std::min(t.best[i], seconds);
      spent += seconds;
    }
    t.rounds.push_back(times);
  }
  return t;
}

using wmhost::Module;

// The builds a run compares: the module, its reference build, and the floor
// loaded as a library (floor_library.cpp) and compiled into this executable.
struct Builds {
  // main fills these one after another, and all four must be ready before the first decode.
  std::unique_ptr<Module> module, reference, floor, exeFloor;
};

// One decode, measured: the counts come from an untimed run with the heap
// meter on, the times from TimeVariants.
struct Measured {
  DecodeResult r;
  int64_t peakHeap = 0;
  double seconds = 0;          // best time
  double ratio = 0;            // paired median against the floor
  double ratioToExeFloor = 0;  // paired median against the floor inside the executable
};

// Fills the counts and the peak heap and leaves the times and ratios at 0 for the caller to set
// after timing.
Measured MeasureOnce(const Module &m, const std::vector<uint8_t> &doc, ReadMode mode) {
  Measured out;
  HeapMeterStart();
  out.r = Decode(m, doc, mode);
  out.peakHeap = HeapMeterPeak();
  return out;
}

// 0.01 s for 1 MiB is 1e7 ns over 1048576 bytes, about 9.54 ns per byte.
double NsPerByte(double seconds, size_t bytes) { return seconds * 1e9 / double(bytes); }
// Megabytes of 10^6 bytes here, unlike the document sizes in MiB: 1 MiB in 0.01 s is about 105
// MB/s.
double MBPerSecond(double seconds, size_t bytes) { return double(bytes) / 1e6 / seconds; }
// For bytes requested this is the read amplification: 1.0 means as many bytes were asked for as
// the document holds.
double PerByte(uint64_t n, size_t bytes) { return double(n) / double(bytes); }

std::string SizeText(size_t bytes) {
  char text[32];
  // MiB is used for whole multiples alone: 1536 KiB stays "1536 KiB" instead of being cut to 1
  // MiB. Other sizes lose whatever is below a KiB.
  if (bytes >= kMiB && bytes % kMiB == 0)
    std::snprintf(text, sizeof text, "%zu MiB", bytes / kMiB);
  else
    std::snprintf(text, sizeof text, "%zu KiB", bytes / kKiB);
  return text;
}

// The figures the targets are judged on.
struct Figures {
  struct Key {
    DocKind kind;
    size_t size;
    uint32_t bufKb;
    ReadMode mode;
  };
  struct Entry {
    Key key;
    Measured m;
    double floorSeconds;
    double exeFloorSeconds;
    double perParaOverOneChunk;  // paired median, per-paragraph rows only
    // The built document's own length, not the size asked for; the per-byte figures divide by it.
    size_t docBytes;
  };
  std::vector<Entry> entries;

  // Returns null for a case that was not run, which Targets takes as a reason to skip it. The
  // pointer leads into entries, so adding an entry may invalidate it.
  const Entry *Find(DocKind kind, size_t size, uint32_t bufKb, ReadMode mode) const {
    for (const Entry &e : entries)
      if (e.key.kind == kind && e.key.size == size && e.key.bufKb == bufKb && e.key.mode == mode)
        return &e;
    return nullptr;
  }
};

// The fifteen columns must keep the order of the format string in PrintRow.
void PrintHeader() {
  std::printf(
      "| document | size | buffer | mode | MB/s | ns/byte | floor ns/byte | decode/floor | "
      "floor in exe ns/byte | decode/floor in exe | per para/one chunk | output calls/byte | "
      "read ampl. | host calls/chunk | peak heap KiB |\n"
      "|---|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
}

void PrintRow(const Figures::Entry &e) {
  const DecodeResult &r = e.m.r;
  char perPara[16] = "";
  // One-chunk rows leave this column blank, since their perParaOverOneChunk is just a 0 that fills
  // the field.
  if (e.key.mode == ReadMode::kPerParagraph)
    std::snprintf(perPara, sizeof perPara, "%.2f", e.perParaOverOneChunk);
  // Stream reads count as at least 1, so a result without any does not divide by zero.
  std::printf(
      "| %s | %s | %u KiB | %s | %.0f | %.2f | %.2f | %.2f | %.2f | %.2f | %s | %.3f | %.3f | %.2f "
      "| %.1f |\n",
      DocKindName(e.key.kind), SizeText(e.key.size).c_str(), e.key.bufKb, ReadModeName(e.key.mode),
      MBPerSecond(e.m.seconds, e.docBytes), NsPerByte(e.m.seconds, e.docBytes),
      NsPerByte(e.floorSeconds, e.docBytes), e.m.ratio, NsPerByte(e.exeFloorSeconds, e.docBytes),
      e.m.ratioToExeFloor, perPara, PerByte(r.sink.calls, e.docBytes),
      PerByte(r.bytesRequested, e.docBytes),
      double(r.hostCalls) / double(std::max<int64_t>(r.streamReads, 1)),
      double(e.m.peakHeap) / 1024.0);
  // A row stands for many timed decodes; flushing shows it at once even when the output goes to a
  // file or pipe.
  std::fflush(stdout);
}

// The main table: every document, size and buffer, the floor and both modes
// timed in turn in every round.
void MainTable(const Builds &b, const std::vector<DocKind> &kinds, const std::vector<size_t> &sizes,
               const std::vector<uint32_t> &buffers, Rounds rounds, Figures &figures) {
  const Module &m = *b.module;
  std::printf("\n## The module against the floor\n\n");
  PrintHeader();
  for (DocKind kind : kinds) {
    for (size_t size : sizes) {
      const std::vector<uint8_t> doc = MakeDocument(kind, size);
      for (uint32_t bufKb : buffers) {
        // Set before both the counting and the timed runs, so that they see the same buffer size.
        SetBufferKb(m, bufKb);
        Measured one = MeasureOnce(m, doc, ReadMode::kOneChunk);
        Measured per = MeasureOnce(m, doc, ReadMode::kPerParagraph);
        // The positions matter below: 0 is the loaded floor, 1 the floor in the executable, 2 one
        // chunk, 3 per paragraph. Both floors run in one chunk, which gives the two modes the same
        // base.
        const Timing t = TimeVariants({[&] { Decode(*b.floor, doc, ReadMode::kOneChunk); },
                                       [&] { Decode(*b.exeFloor, doc, ReadMode::kOneChunk); },
                                       [&] { Decode(m, doc, ReadMode::kOneChunk); },
                                       [&] { Decode(m, doc, ReadMode::kPerParagraph); }},
                                      rounds);
        one.seconds = t.best[2];
        one.ratio = t.PairedRatio(2, 0);
        one.ratioToExeFloor = t.PairedRatio(2, 1);
        per.seconds = t.best[3];
        per.ratio = t.PairedRatio(3, 0);
        per.ratioToExeFloor = t.PairedRatio(3, 1);
        figures.entries.push_back(
            {{kind, size, bufKb, ReadMode::kOneChunk}, one, t.best[0], t.best[1], 0, doc.size()});
        PrintRow(figures.entries.back());
        // The ratio of 3 over 2 sets the two modes of the module against each other within the
        // same round, without the floor.
        figures.entries.push_back({{kind, size, bufKb, ReadMode::kPerParagraph},
                                   per,
                                   t.best[0],
                                   t.best[1],
                                   t.PairedRatio(3, 2),
                                   doc.size()});
        PrintRow(figures.entries.back());
      }
    }
  }
}

// The number of output calls counts too, so equal checksums reached through a different number of
// calls are still reported as different.
bool SameOutput(const DecodeResult &a, const DecodeResult &b) {
  return a.sink.checksum == b.sink.checksum && a.sink.calls == b.sink.calls;
}

// The module against the reference build, which re-reads the tab table from
// the file at every chunk start and runs every look-ahead to the end of its
// paragraph.
void ChunkStartComparison(const Module &m, const Module &ref, size_t size, Rounds rounds) {
  std::printf(
      "\n## Chunk-start tab table from the stream's copy (module) or from the file "
      "(reference), %s\n\n"
      "| document | buffer | mode | build | ns/byte | read ampl. | host calls/chunk | host "
      "seeks | same output |\n|---|---|---|---|---:|---:|---:|---:|---|\n",
      SizeText(size).c_str());
  for (DocKind kind : {DocKind::kProse, DocKind::kTabular}) {
    const std::vector<uint8_t> doc = MakeDocument(kind, size);
    for (uint32_t bufKb : {2u, 64u}) {
      SetBufferKb(m, bufKb);
      for (ReadMode mode : {ReadMode::kOneChunk, ReadMode::kPerParagraph}) {
        // The seeks, host calls and requested bytes printed below come from these two runs; the
        // timed decodes discard their results.
        const Measured a = MeasureOnce(m, doc, mode);
        const Measured b = MeasureOnce(ref, doc, mode);
        const Timing t =
            TimeVariants({[&] { Decode(m, doc, mode); }, [&] { Decode(ref, doc, mode); }}, rounds);
        // Index 0 is the module and 1 the reference, matching the order given to TimeVariants. The
        // last column compares the two builds, so both rows show the same verdict.
        for (int i = 0; i < 2; ++i) {
          const DecodeResult &r = i == 0 ? a.r : b.r;
          std::printf("| %s | %u KiB | %s | %s | %.2f | %.3f | %.2f | %llu | %s |\n",
                      DocKindName(kind), bufKb, ReadModeName(mode), i == 0 ? "module" : "reference",
                      NsPerByte(t.best[i], doc.size()), PerByte(r.bytesRequested, doc.size()),
                      double(r.hostCalls) / double(std::max<int64_t>(r.streamReads, 1)),
                      static_cast<unsigned long long>(r.hostSeeks),
                      SameOutput(a.r, b.r) ? "yes" : "NO");
        }
        std::fflush(stdout);
      }
    }
  }
}

// The sizes must double from one to the next for the growth column to mean what its heading says.
// A value near 2 then shows time growing in line with the size, near 4 with its square.
void LookAheadGrowth(const Module &m, const Module &ref, const std::vector<size_t> &sizes,
                     Rounds rounds) {
  std::printf(
      "\n## Look-ahead that ends once its outcome is settled (module) or runs to the end of "
      "its paragraph (reference), 64 KiB buffer, one chunk\n\n"
      "| size | build | ms | ns/byte | time / time at half the size | read ampl. | same output "
      "|\n|---|---|---:|---:|---:|---:|---|\n");
  SetBufferKb(m, 64);
  // Best times at the size before, module first. They are 0 until one size has been timed, which
  // leaves the growth blank in the first pair of rows.
  double previous[2] = {0, 0};
  for (size_t size : sizes) {
    const std::vector<uint8_t> doc = MakeDocument(DocKind::kLookAhead, size);
    const Measured a = MeasureOnce(m, doc, ReadMode::kOneChunk);
    const Measured b = MeasureOnce(ref, doc, ReadMode::kOneChunk);
    const Timing t = TimeVariants({[&] { Decode(m, doc, ReadMode::kOneChunk); },
                                   [&] { Decode(ref, doc, ReadMode::kOneChunk); }},
                                  rounds);
    for (int i = 0; i < 2; ++i) {
      const DecodeResult &r = i == 0 ? a.r : b.r;
      char growth[32] = "";
      if (previous[i] > 0) std::snprintf(growth, sizeof growth, "%.2f", t.best[i] / previous[i]);
      std::printf("| %s | %s | %.2f | %.1f | %s | %.3f | %s |\n", SizeText(size).c_str(),
                  i == 0 ? "module" : "reference", t.best[i] * 1e3,
                  NsPerByte(t.best[i], doc.size()), growth, PerByte(r.bytesRequested, doc.size()),
                  SameOutput(a.r, b.r) ? "yes" : "NO");
      previous[i] = t.best[i];
    }
    std::fflush(stdout);
  }
}

// The format may use one or both numbers: printf ignores surplus arguments, so b can go unused.
// Text beyond 95 characters is cut off.
std::string Fmt(const char *format, double a, double b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Prints every target with its figure; returns how many were missed.
int Targets(const Figures &f, const std::vector<size_t> &sizes) {
  // Cases that were not run are passed over, not counted as missed, so a run with narrowed options
  // judges fewer targets.
  std::printf("\n## Targets\n\n");
  int missed = 0;
  auto judge = [&](bool met, const std::string &what, const std::string &figure) {
    std::printf("- %s: %s: %s\n", what.c_str(), figure.c_str(), met ? "met" : "MISSED");
    missed += met ? 0 : 1;
  };
  for (size_t size : sizes) {
    const auto *e = f.Find(DocKind::kProse, size, 64, ReadMode::kOneChunk);
    if (e == nullptr) continue;
    const std::string doc = "prose " + SizeText(size) + ", one chunk, 64 KiB";
    judge(e->m.ratio <= 1.5, doc + ": decode/floor <= 1.5", Fmt("%.2f", e->m.ratio));
    judge(e->m.ratioToExeFloor <= 1.7, doc + ": decode/floor in exe <= 1.7",
          Fmt("%.2f", e->m.ratioToExeFloor));
  }
  for (DocKind kind : {DocKind::kProse, DocKind::kTabular}) {
    for (size_t size : sizes) {
      // Both modes must have been run. The time ratio is stored in the per-paragraph entry; the
      // one-chunk entry supplies the amplification shown beside it for comparison.
      const auto *one = f.Find(kind, size, 2, ReadMode::kOneChunk);
      const auto *per = f.Find(kind, size, 2, ReadMode::kPerParagraph);
      if (one == nullptr || per == nullptr) continue;
      const std::string doc = std::string(DocKindName(kind)) + " " + SizeText(size) + ", 2 KiB";
      judge(per->perParaOverOneChunk <= 1.2, doc + ": per paragraph time <= 1.2 x one chunk",
            Fmt("%.2f", per->perParaOverOneChunk));
      const double ampl = PerByte(per->m.r.bytesRequested, per->docBytes);
      judge(ampl <= 1.1, doc + ": per paragraph read amplification <= 1.1",
            Fmt("%.3f (one chunk %.3f)", ampl, PerByte(one->m.r.bytesRequested, one->docBytes)));
    }
  }
  for (uint32_t bufKb : {64u, 2u}) {
    // Four times the size may take five times as long, a quarter more than linear growth;
    // quadratic growth would be near 16. The default quick sizes have no 16 MiB document, so this
    // is not judged there.
    const auto *small = f.Find(DocKind::kLookAhead, 4 * kMiB, bufKb, ReadMode::kOneChunk);
    const auto *large = f.Find(DocKind::kLookAhead, 16 * kMiB, bufKb, ReadMode::kOneChunk);
    if (small == nullptr || large == nullptr) continue;
    judge(
        large->m.seconds <= 5 * small->m.seconds,
        "lookahead, one chunk, " + std::to_string(bufKb) + " KiB: time(16 MiB) <= 5 x time(4 MiB)",
        Fmt("%.2f", large->m.seconds / small->m.seconds));
  }
  // These are the first and last sizes as listed, not the smallest and largest, so the list has to
  // ascend for hi to be the larger.
  const size_t lo = sizes.front(), hi = sizes.back();
  if (lo != hi) {
    for (const auto &e : f.entries) {
      if (e.key.size != hi) continue;
      const auto *base = f.Find(e.key.kind, lo, e.key.bufKb, e.key.mode);
      // A base peak of 0 cannot serve as the divisor.
      if (base == nullptr || base->m.peakHeap == 0) continue;
      // 210 KiB against 200 KiB gives 1.05 and meets the target; 230 KiB gives 1.15 and misses it.
      const double ratio = double(e.m.peakHeap) / double(base->m.peakHeap);
      judge(
          ratio <= 1.1,
          std::string(DocKindName(e.key.kind)) + ", " + std::to_string(e.key.bufKb) + " KiB, " +
              ReadModeName(e.key.mode) + ": peak heap of " + SizeText(hi) + " within 10% of " +
              SizeText(lo),
          Fmt("%.0f KiB / %.0f KiB", double(e.m.peakHeap) / 1024, double(base->m.peakHeap) / 1024));
    }
  }
  return missed;
}

// The machine the figures come from.
void PrintMachine() {
  // Stays when the file cannot be opened or has no such line.
  std::string model = "unknown";
  if (FILE *f = std::fopen("/proc/cpuinfo", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::strncmp(line, "model name", 10) != 0) continue;
      const char *colon = std::strchr(line, ':');
      // Skips the colon and the space after it, and stops before the newline that fgets keeps.
      if (colon != nullptr) model = std::string(colon + 2, std::strcspn(colon + 2, "\n"));
      break;
    }
    std::fclose(f);
  }
  std::printf("Machine: %s, %ld logical CPUs online; compiler: %s\n", model.c_str(),
              sysconf(_SC_NPROCESSORS_ONLN), __VERSION__);
}

int Usage(const char *program) {
  std::fprintf(stderr,
               "usage: %s [--quick] [--no-compare] [--kinds prose,tabular,lookahead]\n"
               "          [--sizes MIB,...] [--buffers KIB,...]\n"
               "       %s once module|reference|floor KIND KIB one|para BUFKB\n",
               program, program);
  // The exit status for a wrong command line, distinct from 1 for a failed load and 3 for missed
  // targets.
  return 2;
}

std::vector<std::string> SplitList(const std::string &list) {
  std::vector<std::string> items;
  size_t start = 0;
  // For "1,4" the first pass takes "1" and moves start to 2. The next finds no comma, so min turns
  // npos into the size 3, takes "4" and moves start to 4, which ends the loop.
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    // Empty items are dropped, so "1,,4" gives two items.
    if (comma > start) items.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

int Once(int argc, char **argv, const Builds &b) {
  DocKind kind;
  if (argc < 7 || !ParseDocKind(argv[3], &kind)) return Usage(argv[0]);
  const std::string what = argv[2];
  const size_t bytes = std::strtoull(argv[4], nullptr, 10) * kKiB;
  // Anything but "para" means one chunk; likewise any WHAT other than floor or reference picks the
  // module below.
  const ReadMode mode =
      std::strcmp(argv[5], "para") == 0 ? ReadMode::kPerParagraph : ReadMode::kOneChunk;
  const uint32_t bufKb = static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10));
  // Built before collection is toggled, so generating the document stays out of the counts.
  const std::vector<uint8_t> doc = MakeDocument(kind, bytes);
  SetBufferKb(*b.module, bufKb);
  const Module &m = what == "floor" ? *b.floor : what == "reference" ? *b.reference : *b.module;
  WM_TOGGLE_COLLECT();
  // The floor decodes in one chunk whatever MODE says, as in the main table.
  const DecodeResult r = Decode(m, doc, what == "floor" ? ReadMode::kOneChunk : mode);
  WM_TOGGLE_COLLECT();
  const uint64_t calls = r.sink.calls;
  std::printf("bytes %zu calls %llu\n", doc.size(), static_cast<unsigned long long>(calls));
  return 0;
}

}  // namespace
}  // namespace wmbench

int main(int argc, char **argv) {
  using namespace wmbench;
  // The module beside this executable, and the other builds beside it.
  Builds b;
  // Each later step runs only if those before it succeeded, so status keeps the first failure for
  // the message below.
  wmhost::Status status = Module::Load("", b.module);
  if (status.ok()) {
    const std::string dir = DirectoryOf(*b.module);
    status = Module::Load(dir + "libwordmarc_reference.so", b.reference);
    if (status.ok()) status = Module::Load(dir + "libwordmarc_floor.so", b.floor);
  }
  wmh_static_module exeFloor{};
  exeFloor.get_rtns = reinterpret_cast<wmh_get_rtns_fn>(&FloorGetRtns);
  exeFloor.name = "the floor in the executable";
  if (status.ok()) status = Module::Wrap(exeFloor, b.exeFloor);
  if (!status.ok()) {
    std::fprintf(stderr, "%s: %s\n", argv[0], status.message().c_str());
    return 1;
  }
  // Handled after the loads, so even a single decode needs every build to be present.
  if (argc >= 2 && std::strcmp(argv[1], "once") == 0) return Once(argc, argv, b);

  bool quick = false, compare = true;
  std::vector<DocKind> kinds{DocKind::kProse, DocKind::kTabular, DocKind::kLookAhead};
  std::vector<size_t> sizes{kMiB, 4 * kMiB, 16 * kMiB, 64 * kMiB};
  // These are the two buffer sizes Targets looks up by value; with others, the peak heap
  // comparison alone can still be judged.
  std::vector<uint32_t> buffers{64, 2};
  // Options apply from left to right: --quick replaces the sizes, so --sizes takes effect after it
  // but is lost before it.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that lacks its value matches no branch and ends in the usage message.
    const bool hasValue = i + 1 < argc;
    if (arg == "--quick") {
      quick = true;
      sizes = {kMiB, 4 * kMiB};
    } else if (arg == "--no-compare") {
      compare = false;
    } else if (arg == "--kinds" && hasValue) {
      kinds.clear();
      for (const std::string &name : SplitList(argv[++i])) {
        DocKind kind;
        if (!ParseDocKind(name, &kind)) return Usage(argv[0]);
        kinds.push_back(kind);
      }
    } else if (arg == "--sizes" && hasValue) {
      sizes.clear();
      for (const std::string &mib : SplitList(argv[++i])) sizes.push_back(std::stoul(mib) * kMiB);
    } else if (arg == "--buffers" && hasValue) {
      buffers.clear();
      for (const std::string &kb : SplitList(argv[++i])) buffers.push_back(std::stoul(kb));
    } else {
      return Usage(argv[0]);
    }
  }
  // A value such as "," leaves its list empty. Targets takes the first and last size, so an empty
  // list must not get that far.
  if (kinds.empty() || sizes.empty() || buffers.empty()) return Usage(argv[0]);

  const Rounds rounds = quick ? Rounds{3, 5, 0.3, 3.0} : Rounds{5, 15, 2.0, 20.0};
  PrintMachine();
  Figures figures;
  MainTable(b, kinds, sizes, buffers, rounds, figures);
  if (compare) {
    // The comparisons use sizes, kinds and buffers of their own, whatever the options chose for
    // the main table.
    ChunkStartComparison(*b.module, *b.reference, quick ? kMiB : 4 * kMiB, rounds);
    LookAheadGrowth(*b.module, *b.reference,
                    quick ? std::vector<size_t>{32 * kKiB, 64 * kKiB, 128 * kKiB}
                          : std::vector<size_t>{32 * kKiB, 64 * kKiB, 128 * kKiB, 256 * kKiB},
                    rounds);
  }
  return Targets(figures, sizes) == 0 ? 0 : 3;
}
