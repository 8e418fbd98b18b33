// wordmarc_bench: the module against the floor of its interface, side by
// side in one run, on generated documents.
//
//   wordmarc_bench [--quick]        the whole table and the targets
//   wordmarc_bench once WHAT KIND KIB MODE BUFKB
//                                   one decode (WHAT: module, reference or
//                                   floor) for callgrind; collection is
//                                   switched on around it alone
//
// Every figure is the best of several rounds; within a round the floor and
// the reading modes run one after another on the same document.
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
#include "heap_meter.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define WM_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define WM_TOGGLE_COLLECT()
#endif

namespace wmbench {
namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kKiB = size_t{1} << 10;

struct Rounds {
  int minRounds;
  int maxRounds;
  double minSeconds;  // per case, all variants together
};

double Seconds(const std::function<void()> &f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs every variant once per round, in turn, and keeps each one's best time.
std::vector<double> BestTimes(const std::vector<std::function<void()>> &variants, Rounds r) {
  std::vector<double> best(variants.size(), 1e300);
  double spent = 0;
  for (int round = 0; round < r.maxRounds; ++round) {
    if (round >= r.minRounds && spent >= r.minSeconds) break;
    for (size_t i = 0; i < variants.size(); ++i) {
      const double t = Seconds(variants[i]);
      best[i] = std::min(best[i], t);
      spent += t;
    }
  }
  return best;
}

// One decode, measured: the counts come from an untimed run with the heap
// meter on, the time from BestTimes.
struct Measured {
  DecodeResult r;
  int64_t peakHeap = 0;
  double seconds = 0;
};

Measured MeasureOnce(const ModuleApi &m, const std::vector<uint8_t> &doc, ReadMode mode) {
  Measured out;
  HeapMeterStart();
  out.r = Decode(m, doc, mode);
  out.peakHeap = HeapMeterPeak();
  return out;
}

double NsPerByte(double seconds, size_t bytes) { return seconds * 1e9 / double(bytes); }
double MiBPerSecond(double seconds, size_t bytes) { return double(bytes) / double(kMiB) / seconds; }

std::string SizeText(size_t bytes) {
  char text[32];
  if (bytes >= kMiB && bytes % kMiB == 0)
    std::snprintf(text, sizeof text, "%zu MiB", bytes / kMiB);
  else
    std::snprintf(text, sizeof text, "%zu KiB", bytes / kKiB);
  return text;
}

void PrintHeader() {
  std::printf(
      "| document | size | buffer | mode | MiB/s | ns/byte | floor ns/byte | decode/floor | "
      "calls/byte | read ampl. | host calls/para | peak heap KiB |\n"
      "|---|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
}

void PrintRow(DocKind kind, size_t size, uint32_t bufKb, ReadMode mode, const Measured &m,
              double floorSeconds, size_t docBytes) {
  const DecodeResult &r = m.r;
  std::printf("| %s | %s | %u KiB | %s | %.0f | %.2f | %.2f | %.2f | %.3f | %.3f | %.2f | %.1f |\n",
              DocKindName(kind), SizeText(size).c_str(), bufKb, ReadModeName(mode),
              MiBPerSecond(m.seconds, docBytes), NsPerByte(m.seconds, docBytes),
              NsPerByte(floorSeconds, docBytes), m.seconds / floorSeconds,
              double(r.sink.calls) / double(docBytes), double(r.bytesRequested) / double(docBytes),
              double(r.hostCalls) / double(std::max<uint64_t>(r.sink.breaks, 1)),
              double(m.peakHeap) / 1024.0);
  std::fflush(stdout);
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
    size_t docBytes;
  };
  std::vector<Entry> entries;

  const Entry *Find(DocKind kind, size_t size, uint32_t bufKb, ReadMode mode) const {
    for (const Entry &e : entries)
      if (e.key.kind == kind && e.key.size == size && e.key.bufKb == bufKb && e.key.mode == mode)
        return &e;
    return nullptr;
  }
};

// The main table: every document, size and buffer, the floor and both modes.
void MainTable(const ModuleApi &m, const std::vector<DocKind> &kinds,
               const std::vector<size_t> &sizes, const std::vector<uint32_t> &buffers, Rounds rounds,
               Figures &figures) {
  std::printf("\n## The module against the floor\n\n");
  PrintHeader();
  for (DocKind kind : kinds) {
    for (size_t size : sizes) {
      const std::vector<uint8_t> doc = MakeDocument(kind, size);
      for (uint32_t bufKb : buffers) {
        SetBufferKb(bufKb);
        Measured one = MeasureOnce(m, doc, ReadMode::kOneChunk);
        Measured per = MeasureOnce(m, doc, ReadMode::kPerParagraph);
        const std::vector<double> t = BestTimes(
            {[&] { Floor(doc, bufKb * 1024, &SinkRoutines::Char); },
             [&] { Decode(m, doc, ReadMode::kOneChunk); },
             [&] { Decode(m, doc, ReadMode::kPerParagraph); }},
            rounds);
        one.seconds = t[1];
        per.seconds = t[2];
        PrintRow(kind, size, bufKb, ReadMode::kOneChunk, one, t[0], doc.size());
        PrintRow(kind, size, bufKb, ReadMode::kPerParagraph, per, t[0], doc.size());
        figures.entries.push_back({{kind, size, bufKb, ReadMode::kOneChunk}, one, t[0], doc.size()});
        figures.entries.push_back(
            {{kind, size, bufKb, ReadMode::kPerParagraph}, per, t[0], doc.size()});
      }
    }
  }
}

// The module against the reference build, which re-reads the tab table from
// the file at every chunk start and runs every look-ahead to the end of its
// paragraph.
void BeforeAfter(const ModuleApi &m, const ModuleApi &ref, size_t proseSize,
                 const std::vector<size_t> &lookAheadSizes, Rounds rounds) {
  std::printf(
      "\n## Chunk-start tab table from the stream's copy (module) or from the file (reference)\n\n"
      "| document | size | buffer | mode | build | ns/byte | read ampl. | host calls/para | "
      "seeks | same output |\n|---|---|---|---|---|---:|---:|---:|---:|---|\n");
  for (DocKind kind : {DocKind::kProse, DocKind::kTabular}) {
    const std::vector<uint8_t> doc = MakeDocument(kind, proseSize);
    for (uint32_t bufKb : {2u, 64u}) {
      SetBufferKb(bufKb);
      for (ReadMode mode : {ReadMode::kOneChunk, ReadMode::kPerParagraph}) {
        Measured a = MeasureOnce(m, doc, mode);
        Measured b = MeasureOnce(ref, doc, mode);
        const std::vector<double> t =
            BestTimes({[&] { Decode(m, doc, mode); }, [&] { Decode(ref, doc, mode); }}, rounds);
        const bool same =
            a.r.sink.checksum == b.r.sink.checksum && a.r.sink.calls == b.r.sink.calls;
        for (int i = 0; i < 2; ++i) {
          const DecodeResult &r = i == 0 ? a.r : b.r;
          std::printf("| %s | %s | %u KiB | %s | %s | %.2f | %.3f | %.2f | %u | %s |\n",
                      DocKindName(kind), SizeText(proseSize).c_str(), bufKb, ReadModeName(mode),
                      i == 0 ? "module" : "reference", NsPerByte(t[i], doc.size()),
                      double(r.bytesRequested) / double(doc.size()),
                      double(r.hostCalls) / double(std::max<uint64_t>(r.sink.breaks, 1)),
                      r.hostSeeks, same ? "yes" : "NO");
        }
        std::fflush(stdout);
      }
    }
  }

  std::printf(
      "\n## Look-ahead that ends once its outcome is settled (module) or runs to the end of "
      "its paragraph (reference)\n\n"
      "| document | size | buffer | build | ms | ns/byte | time / previous size | read ampl. | "
      "same output |\n|---|---|---|---|---:|---:|---:|---:|---|\n");
  const uint32_t bufKb = 64;
  SetBufferKb(bufKb);
  double previous[2] = {0, 0};
  for (size_t size : lookAheadSizes) {
    const std::vector<uint8_t> doc = MakeDocument(DocKind::kLookAhead, size);
    Measured a = MeasureOnce(m, doc, ReadMode::kOneChunk);
    Measured b = MeasureOnce(ref, doc, ReadMode::kOneChunk);
    const std::vector<double> t = BestTimes({[&] { Decode(m, doc, ReadMode::kOneChunk); },
                                             [&] { Decode(ref, doc, ReadMode::kOneChunk); }},
                                            Rounds{3, 5, 0.5});
    const bool same = a.r.sink.checksum == b.r.sink.checksum && a.r.sink.calls == b.r.sink.calls;
    for (int i = 0; i < 2; ++i) {
      const DecodeResult &r = i == 0 ? a.r : b.r;
      char growth[32] = "";
      if (previous[i] > 0) std::snprintf(growth, sizeof growth, "%.1f", t[i] / previous[i]);
      std::printf("| lookahead | %s | %u KiB | %s | %.1f | %.1f | %s | %.3f | %s |\n",
                  SizeText(size).c_str(), bufKb, i == 0 ? "module" : "reference", t[i] * 1e3,
                  NsPerByte(t[i], doc.size()), growth,
                  double(r.bytesRequested) / double(doc.size()), same ? "yes" : "NO");
      previous[i] = t[i];
    }
    std::fflush(stdout);
  }
  (void)rounds;
}

void Verdict(bool met, const char *what, const std::string &figure) {
  std::printf("- %s: %s -> %s\n", what, figure.c_str(), met ? "met" : "MISSED");
}

std::string Fmt(const char *format, double a, double b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

int Targets(const Figures &f, const std::vector<size_t> &sizes) {
  std::printf("\n## Targets\n\n");
  int missed = 0;
  auto judge = [&](bool met, const char *what, const std::string &figure) {
    Verdict(met, what, figure);
    missed += met ? 0 : 1;
  };
  // One chunk, prose, 64 KiB buffer: decode/floor at most 1.5.
  double worst = 0;
  for (size_t size : sizes)
    if (const auto *e = f.Find(DocKind::kProse, size, 64, ReadMode::kOneChunk))
      worst = std::max(worst, e->m.seconds / e->floorSeconds);
  if (worst > 0) judge(worst <= 1.5, "prose, one chunk, 64 KiB: decode/floor <= 1.5", Fmt("worst %.2f", worst));
  // Per paragraph against one chunk, 2 KiB buffer.
  for (DocKind kind : {DocKind::kProse, DocKind::kTabular}) {
    double worstTime = 0, worstAmpl = 0, worstAmplOne = 0;
    for (size_t size : sizes) {
      const auto *one = f.Find(kind, size, 2, ReadMode::kOneChunk);
      const auto *per = f.Find(kind, size, 2, ReadMode::kPerParagraph);
      if (one == nullptr || per == nullptr) continue;
      worstTime = std::max(worstTime, per->m.seconds / one->m.seconds);
      worstAmpl = std::max(worstAmpl, double(per->m.r.bytesRequested) / double(per->docBytes));
      worstAmplOne = std::max(worstAmplOne, double(one->m.r.bytesRequested) / double(one->docBytes));
    }
    if (worstTime == 0) continue;
    std::string what = std::string(DocKindName(kind)) + ", 2 KiB: per paragraph time <= 1.2 x one chunk";
    judge(worstTime <= 1.2, what.c_str(), Fmt("worst %.2f", worstTime));
    what = std::string(DocKindName(kind)) + ", 2 KiB: per paragraph read amplification <= 1.1";
    judge(worstAmpl <= 1.1, what.c_str(), Fmt("worst %.3f (one chunk %.3f)", worstAmpl, worstAmplOne));
  }
  // Look-ahead documents: linear time.
  for (uint32_t bufKb : {2u, 64u}) {
    const auto *small = f.Find(DocKind::kLookAhead, 4 * kMiB, bufKb, ReadMode::kOneChunk);
    const auto *large = f.Find(DocKind::kLookAhead, 16 * kMiB, bufKb, ReadMode::kOneChunk);
    if (small == nullptr || large == nullptr) continue;
    const double ratio = large->m.seconds / small->m.seconds;
    const std::string what =
        "lookahead, " + std::to_string(bufKb) + " KiB: time(16 MiB) <= 5 x time(4 MiB)";
    judge(ratio <= 5, what.c_str(), Fmt("%.2f", ratio));
  }
  // Peak heap independent of the document size.
  double worstMem = 0;
  size_t lo = sizes.front(), hi = sizes.back();
  for (const auto &e : f.entries) {
    if (e.key.size != hi) continue;
    const auto *base = f.Find(e.key.kind, lo, e.key.bufKb, e.key.mode);
    if (base == nullptr || base->m.peakHeap == 0) continue;
    worstMem = std::max(worstMem, double(e.m.peakHeap) / double(base->m.peakHeap));
  }
  if (worstMem > 0 && lo != hi) {
    const std::string what =
        "peak heap of " + SizeText(hi) + " within 10% of " + SizeText(lo);
    judge(worstMem <= 1.1, what.c_str(), Fmt("worst ratio %.3f", worstMem));
  }
  return missed;
}

int Usage(const char *program) {
  std::fprintf(stderr,
               "usage: %s [--quick] [--no-compare] [--kinds prose,tabular,lookahead]\n"
               "          [--sizes MIB,...] [--buffers KIB,...]\n"
               "       %s once module|reference|floor KIND KIB one|para BUFKB\n",
               program, program);
  return 2;
}

std::vector<std::string> SplitList(const std::string &list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    if (comma > start) items.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

int Once(int argc, char **argv, const ModuleApi &module, const ModuleApi &reference) {
  DocKind kind;
  if (argc < 7 || !ParseDocKind(argv[3], &kind)) return Usage(argv[0]);
  const std::string what = argv[2];
  const size_t bytes = std::strtoull(argv[4], nullptr, 10) * kKiB;
  const ReadMode mode = std::strcmp(argv[5], "para") == 0 ? ReadMode::kPerParagraph : ReadMode::kOneChunk;
  const uint32_t bufKb = static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10));
  const std::vector<uint8_t> doc = MakeDocument(kind, bytes);
  SetBufferKb(bufKb);
  uint64_t calls = 0;
  if (what == "floor") {
    WM_TOGGLE_COLLECT();
    const FloorResult r = Floor(doc, bufKb * 1024, &SinkRoutines::Char);
    WM_TOGGLE_COLLECT();
    calls = r.sink.calls;
  } else {
    const ModuleApi &m = what == "reference" ? reference : module;
    WM_TOGGLE_COLLECT();
    const DecodeResult r = Decode(m, doc, mode);
    WM_TOGGLE_COLLECT();
    calls = r.sink.calls;
  }
  std::printf("bytes %zu calls %llu\n", doc.size(), static_cast<unsigned long long>(calls));
  return 0;
}

}  // namespace
}  // namespace wmbench

int main(int argc, char **argv) {
  using namespace wmbench;
  const std::string dir = ExecutableDirectory();
  ModuleApi module, reference;
  if (!module.Load(dir + "/libwordmarc.so") || !reference.Load(dir + "/libwordmarc_reference.so")) {
    std::fprintf(stderr, "%s: cannot load the module builds: %s%s\n", argv[0],
                 module.error.c_str(), reference.error.c_str());
    return 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "once") == 0) return Once(argc, argv, module, reference);

  bool quick = false, compare = true;
  std::vector<DocKind> kinds{DocKind::kProse, DocKind::kTabular, DocKind::kLookAhead};
  std::vector<size_t> sizes{kMiB, 4 * kMiB, 16 * kMiB, 64 * kMiB};
  std::vector<uint32_t> buffers{64, 2};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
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
  if (kinds.empty() || sizes.empty() || buffers.empty()) return Usage(argv[0]);

  const Rounds rounds = quick ? Rounds{2, 3, 0.2} : Rounds{5, 15, 2.0};
  Figures figures;
  MainTable(module, kinds, sizes, buffers, rounds, figures);
  if (compare) {
    BeforeAfter(module, reference, quick ? kMiB : 4 * kMiB,
                quick ? std::vector<size_t>{32 * kKiB, 64 * kKiB}
                      : std::vector<size_t>{64 * kKiB, 128 * kKiB, 256 * kKiB},
                rounds);
  }
  return Targets(figures, sizes) == 0 ? 0 : 3;
}
