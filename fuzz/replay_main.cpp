// Runs a fuzz target's entry function over files, without libFuzzer, so the
// regression inputs and the seeds are replayed in every ordinary test run
// (and under the sanitizers in theirs).
//
//   replay_<target> PATH...   each PATH a file, or a directory of inputs
//
// An input that breaks a check aborts the process, naming the file first.
// A missing path fails, so a mistyped corpus cannot pass by replaying nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Defined by the targets that set up something once, as libFuzzer would call it.
extern "C" [[gnu::weak]] int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace fs = std::filesystem;

namespace {

bool Replay(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::fprintf(stderr, "replaying %s\n", file.c_str());
  // A heap block of exactly the input's size, so a read past its end is caught.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
  std::memcpy(exact.get(), bytes.data(), bytes.size());
  LLVMFuzzerTestOneInput(exact.get(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  int replayed = 0;
  bool ok = argc > 1;
  for (int i = 1; i < argc; ++i) {
    const fs::path path(argv[i]);
    std::error_code error;
    if (fs::is_directory(path, error)) {
      std::vector<fs::path> files;
      for (const fs::directory_entry &entry : fs::directory_iterator(path))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
          files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const fs::path &file : files) ok = Replay(file) && ok, ++replayed;
    } else if (fs::is_regular_file(path, error)) {
      ok = Replay(path) && ok;
      ++replayed;
    } else {
      std::fprintf(stderr, "no such input or directory: %s\n", argv[i]);
      ok = false;
    }
  }
  std::fprintf(stderr, "replayed %d input(s)\n", replayed);
  return ok ? 0 : 1;
}
