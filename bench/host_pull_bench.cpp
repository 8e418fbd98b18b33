// host_pull_bench: a document of many megabytes pulled paragraph by
// paragraph through the host library, with the peak of the heap while it
// runs, beside the same document pulled as one chunk and converted to text.
//
//   host_pull_bench [MIB...]      default: 16 64
//
// The document is made before the measurement and read from memory in
// place, so the peak is what the library and the module hold.  Pulling
// stops the module at every paragraph, so its peak stays that of one
// paragraph whatever the size; one chunk holds all the document's
// paragraphs before it hands out the first.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "documents.h"
#include "heap_meter.h"
#include "wordmarc_host.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

struct Figures {
  double seconds = 0;
  int64_t peakBytes = 0;
  int64_t paragraphs = 0;
  int64_t textBytes = 0;
  bool ok = true;
};

// Runs work over a file on the document, timed, with the heap's peak.
Figures Measure(wmh_module *module, const wmbench::Bytes &doc,
                const std::function<bool(wmh_module *, wmh_file *, Figures &)> &work) {
  Figures f;
  wmh_file *file = nullptr;
  wmh_error error{};
  if (wmh_file_from_memory(doc.data(), doc.size(), 0, &file, &error) != WMH_OK) {
    std::fprintf(stderr, "host_pull_bench: %s\n", error.message);
    f.ok = false;
    return f;
  }
  wmbench::HeapMeterStart();
  const auto t0 = std::chrono::steady_clock::now();
  f.ok = work(module, file, f);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.peakBytes = wmbench::HeapMeterPeak();
  wmh_file_free(file);
  return f;
}

bool Pull(wmh_module *module, wmh_file *file, int policy, Figures &f) {
  wmh_reader_options options{};
  options.policy = policy;
  wmh_reader *reader = nullptr;
  wmh_error error{};
  int status = wmh_reader_open(module, file, &options, &reader, &error);
  wmh_paragraph p{};
  while (status == WMH_OK && (status = wmh_reader_next_paragraph(reader, &p, &error)) == WMH_OK) {
    ++f.paragraphs;
    f.textBytes += static_cast<int64_t>(p.text_size);
  }
  wmh_reader_free(reader);
  if (status != WMH_END) std::fprintf(stderr, "host_pull_bench: %s\n", error.message);
  return status == WMH_END;
}

bool Text(wmh_module *module, wmh_file *file, Figures &f) {
  wmh_convert_options options{};
  wmh_buffer out{};
  wmh_error error{};
  const int status = wmh_convert_to_buffer(module, file, &options, &out, nullptr, &error);
  f.textBytes = static_cast<int64_t>(out.size);
  wmh_buffer_free(&out);
  if (status != WMH_OK) std::fprintf(stderr, "host_pull_bench: %s\n", error.message);
  return status == WMH_OK;
}

void Row(const char *what, double mib, const Figures &f) {
  std::printf("%-30s %6.0f MiB %8.3f s %8.1f MiB/s %10.2f MiB peak %9lld paragraphs\n", what, mib,
              f.seconds, mib / f.seconds, static_cast<double>(f.peakBytes) / kMiB,
              static_cast<long long>(f.paragraphs));
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {16, 64};
  wmh_module *module = nullptr;
  wmh_error error{};
  if (wmh_module_load(nullptr, &module, &error) != WMH_OK) {
    std::fprintf(stderr, "host_pull_bench: %s\n", error.message);
    return 2;
  }
  std::printf("prose documents, read from memory; the peak is the heap above what was in use\n");
  bool ok = true;
  for (size_t mib : sizes) {
    const wmbench::Bytes doc = wmbench::MakeDocument(wmbench::DocKind::kProse, mib << 20);
    const double size = static_cast<double>(doc.size()) / kMiB;
    const Figures pulled = Measure(module, doc, [](wmh_module *m, wmh_file *f, Figures &r) {
      return Pull(m, f, WMH_POLICY_DEFAULT, r);
    });
    const Figures whole = Measure(module, doc, [](wmh_module *m, wmh_file *f, Figures &r) {
      return Pull(m, f, WMH_POLICY_ONE_CHUNK, r);
    });
    const Figures text = Measure(module, doc, Text);
    Row("pull paragraphs", size, pulled);
    Row("pull paragraphs, one chunk", size, whole);
    Row("text into a buffer", size, text);
    ok = ok && pulled.ok && whole.ok && text.ok && pulled.paragraphs == whole.paragraphs &&
         pulled.textBytes == whole.textBytes;
  }
  wmh_module_free(module);
  if (!ok) std::fprintf(stderr, "host_pull_bench: the two pulls disagree or failed\n");
  return ok ? 0 : 1;
}
