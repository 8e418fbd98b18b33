// export_bench: documents of many megabytes exported to ODT and DOCX
// through the host library, timed, with the peak of the heap while each
// runs, beside the same document converted to text.
//
//   export_bench [MIB...]      default: 16 64
//
// The document is made before the measurement and read from memory in
// place; the output is counted and dropped.  The exporters stream their XML
// through deflate into temporary files, so the peak stays that of one
// paragraph and the compressors' buffers whatever the size.  The document
// of distinct formats (a format record before every paragraph) shows the
// same for ODT, whose automatic styles grow with the formats.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "documents.h"
#include "heap_meter.h"
#include "wordmarc_host.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

struct Figures {
  double seconds = 0;
  int64_t peakBytes = 0;
  int64_t outputBytes = 0;
  bool ok = true;
};

int32_t Count(void *context, const char *, size_t size) {
  *static_cast<int64_t *>(context) += static_cast<int64_t>(size);
  return 0;
}

Figures Export(wmh_module *module, const wmbench::Bytes &doc, int format) {
  Figures f;
  wmh_file *file = nullptr;
  wmh_error error{};
  if (wmh_file_from_memory(doc.data(), doc.size(), 0, &file, &error) != WMH_OK) {
    std::fprintf(stderr, "export_bench: %s\n", error.message);
    f.ok = false;
    return f;
  }
  wmh_convert_options options{};
  options.format = format;
  wmbench::HeapMeterStart();
  const auto t0 = std::chrono::steady_clock::now();
  const int status = wmh_convert(module, file, &options, Count, &f.outputBytes, nullptr, &error);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.peakBytes = wmbench::HeapMeterPeak();
  wmh_file_free(file);
  if (status != WMH_OK) {
    std::fprintf(stderr, "export_bench: %s\n", error.message);
    f.ok = false;
  }
  return f;
}

void Row(const char *kind, const char *what, double mib, const Figures &f) {
  std::printf("%-8s %-5s %6.0f MiB %8.3f s %7.1f MiB/s %8.2f MiB peak %9.2f MiB out\n", kind, what,
              mib, f.seconds, mib / f.seconds, static_cast<double>(f.peakBytes) / kMiB,
              static_cast<double>(f.outputBytes) / kMiB);
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {16, 64};
  wmh_module *module = nullptr;
  wmh_error error{};
  if (wmh_module_load(nullptr, &module, &error) != WMH_OK) {
    std::fprintf(stderr, "export_bench: %s\n", error.message);
    return 2;
  }
  std::printf("documents read from memory; the peak is the heap above what was in use\n");
  const struct {
    const char *name;
    int format;
  } formats[] = {{"text", WMH_FORMAT_TEXT}, {"odt", WMH_FORMAT_ODT}, {"docx", WMH_FORMAT_DOCX}};
  bool ok = true;
  for (wmbench::DocKind kind :
       {wmbench::DocKind::kProse, wmbench::DocKind::kTabular, wmbench::DocKind::kManyFormats}) {
    for (size_t mib : sizes) {
      const wmbench::Bytes doc = wmbench::MakeDocument(kind, mib << 20);
      const double size = static_cast<double>(doc.size()) / kMiB;
      for (const auto &format : formats) {
        const Figures f = Export(module, doc, format.format);
        Row(wmbench::DocKindName(kind), format.name, size, f);
        ok = ok && f.ok;
      }
    }
  }
  wmh_module_free(module);
  return ok ? 0 : 1;
}
