// The benchmark host: the host library's loader, memory file and driver,
// with a sink that counts the output calls and folds every argument into a
// checksum, and the two reading modes.  The floor is driven the same way,
// as a module of its own (floor_module.h).
#ifndef WORDMARC_BENCH_BENCH_HOST_H
#define WORDMARC_BENCH_BENCH_HOST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/sink.h"
#include "driver/session.h"
#include "file/file.h"
#include "module/module.h"
#include "wordmarc.h"

namespace wmbench {

enum class ReadMode {
  kOneChunk,      // the host answers SO_BREAK_GO_ON until the end of the document
  kPerParagraph,  // it answers SO_BREAK_STOP at every break, and reads again
};

inline const char *ReadModeName(ReadMode mode) {
  return mode == ReadMode::kOneChunk ? "one chunk" : "per para";
}

// What the output routines saw: the calls, counted one per character, and
// every argument folded into a checksum in call order.
class FoldingSink : public wmhost::Sink {
 public:
  uint64_t calls = 0;
  uint64_t checksum = 0;
  uint64_t breaks = 0;

  void Characters(const int32_t *chars, size_t count) override {
    calls += count;
    for (size_t i = 0; i < count; ++i) Fold(uint32_t(chars[i]));
  }
  void Special(int32_t code) override {
    ++calls;
    Fold(0x20000u | uint32_t(code));
  }
  void TabStop(const TabStopRecord &t) override {
    ++calls;
    Fold(0x40000u ^ uint32_t(t.kind) ^ uint32_t(t.alignChar) << 4 ^ uint32_t(t.leaderChar) << 12 ^
         uint64_t(uint32_t(t.tabPosition)) << 20);
  }
  void Break(int32_t type, int32_t zero, uint16_t, wmhost::BreakKind) override {
    ++calls;
    ++breaks;
    Fold(0x50000u | uint32_t(type) << 8 | uint32_t(zero));
  }
  void Section(int32_t a, int32_t b, int32_t c) override {
    ++calls;
    Fold(0x120000u ^ uint32_t(a) ^ uint32_t(b) ^ uint32_t(c));
  }
  void Failure(int32_t code) override {
    ++calls;
    Fold(0x140000u | uint32_t(code));
  }
  void Spacing(int32_t mode, int32_t twips, int32_t b, int32_t c) override {
    ++calls;
    Fold(0x210000u ^ uint32_t(mode) ^ uint64_t(uint32_t(twips)) << 8 ^ uint32_t(b) ^ uint32_t(c));
  }
  void Property(int32_t sel, int32_t a, int32_t b, int32_t c) override {
    ++calls;
    Fold(0x8D0000u ^ uint32_t(sel) ^ uint64_t(uint32_t(a)) << 8 ^ uint64_t(uint32_t(b)) << 40 ^
         uint32_t(c));
  }

 private:
  void Fold(uint64_t v) { checksum = (checksum << 5 | checksum >> 59) + v; }
};

// A file over the document in place, on the 32-bit positioning path.
inline std::unique_ptr<wmhost::MemoryFile> DocumentFile(const std::vector<uint8_t> &doc) {
  std::unique_ptr<wmhost::MemoryFile> file =
      wmhost::MemoryFile::Borrow(doc.data(), doc.size(), "benchmark document");
  wmh_file_faults path32{};
  path32.path = WMH_PATH_32;
  file->SetFaults(path32);
  return file;
}

inline wmhost::RunOptions RunOptionsFor(ReadMode mode) {
  wmhost::RunOptions options;
  options.policy = mode == ReadMode::kPerParagraph ? WMH_POLICY_STOP_RAW : WMH_POLICY_ONE_CHUNK;
  return options;
}

struct DecodeResult {
  FoldingSink sink;
  int64_t streamReads = -1;  // VwStreamRead calls; -1 when the run failed
  bool ended = false;        // the end-of-document break came
  uint64_t bytesRequested = 0;
  uint64_t hostCalls = 0, hostReads = 0, hostSeeks = 0;
};

// One document from open to the end through the library's driver.
inline DecodeResult Decode(const wmhost::Module &m, const std::vector<uint8_t> &doc,
                           ReadMode mode) {
  DecodeResult r;
  const std::unique_ptr<wmhost::MemoryFile> file = DocumentFile(doc);
  wmhost::Session session(m, *file, r.sink, RunOptionsFor(mode));
  if (session.Run().ok()) r.streamReads = session.result().reads;
  r.ended = session.ended();
  const wmh_file_counters &c = file->counters();
  r.bytesRequested = c.bytes_requested;
  r.hostCalls = c.reads + c.seeks + c.tells + c.queries;
  r.hostReads = c.reads;
  r.hostSeeks = c.seeks;
  return r;
}

// Sets option WM_OPTION_BUFFER_KB for the streams created from here on,
// through the module's option library; the default size is set by clearing
// the option, as a stream takes it when the option is not set at all.
inline void SetBufferKb(const wmhost::Module &m, uint32_t kilobytes) {
  m.SetBufferSizeKb(kilobytes * 1024 == WM_DEFAULT_BUFFER_BYTES ? 0 : kilobytes);
}

// The directory a loaded module came from, with its slash.
inline std::string DirectoryOf(const wmhost::Module &m) {
  const std::string &path = m.path();
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace wmbench

#endif
