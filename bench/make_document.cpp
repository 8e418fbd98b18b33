// make_document: writes one of the benchmark documents (documents.h) to a
// file, so that scripts measure the program on the documents the C++
// benchmarks generate.
//
//   wordmarc_bench_document prose|tabular|lookahead MIB OUTPUT [SEED]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "documents.h"

int main(int argc, char **argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: %s prose|tabular|lookahead MIB OUTPUT [SEED]\n", argv[0]);
    return 2;
  }
  wmbench::DocKind kind;
  if (std::strcmp(argv[1], "prose") == 0) {
    kind = wmbench::DocKind::kProse;
  } else if (std::strcmp(argv[1], "tabular") == 0) {
    kind = wmbench::DocKind::kTabular;
  } else if (std::strcmp(argv[1], "lookahead") == 0) {
    kind = wmbench::DocKind::kLookAhead;
  } else {
    std::fprintf(stderr, "%s: no document kind %s\n", argv[0], argv[1]);
    return 2;
  }
  const size_t mib = std::strtoull(argv[2], nullptr, 10);
  const uint64_t seed = argc == 5 ? std::strtoull(argv[4], nullptr, 0) : 0x5EED;
  const wmbench::Bytes doc = wmbench::MakeDocument(kind, mib << 20, seed);
  FILE *out = std::fopen(argv[3], "wb");
  if (out == nullptr || std::fwrite(doc.data(), 1, doc.size(), out) != doc.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
    return 1;
  }
  return 0;
}
