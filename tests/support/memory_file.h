// An in-memory host file object that logs every call the module makes and
// can be told to misbehave: short reads, failures at a chosen call, either
// the 32-bit or the 64-bit positioning path.
#ifndef WORDMARC_TESTS_MEMORY_FILE_H
#define WORDMARC_TESTS_MEMORY_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "wordmarc.h"

namespace wmtest {

struct HostCall {
  enum Kind { kRead, kSeek, kTell, kQuery, kSeek64, kTell64 } kind;
  int64_t a = 0;  // read: bytes wanted; seek: whence; query: code
  int64_t b = 0;  // read: bytes delivered; seek: offset; tell: position reported
  int32_t result = 0;
  std::string ToString() const;
};

class MemoryFile {
 public:
  explicit MemoryFile(std::vector<uint8_t> data = {}, bool offer64 = false);
  MemoryFile(const MemoryFile &) = delete;
  MemoryFile &operator=(const MemoryFile &) = delete;

  HostFile *host() { return &self_.host; }

  // Which positioning path the host offers: the answer of query(24), and
  // whether the seek64/tell64 slots hold functions.
  void SetPaths(int32_t queryAnswer, bool slots64Filled);

  // Host behaviour.
  uint32_t maxReadBytes = 0;  // 0: deliver all wanted; otherwise at most this many per read
  int failReadAt = -1;        // the n-th read call (0-based) fails; -1 never
  int failSeekAt = -1;        // the n-th seek call (32- or 64-bit) fails
  int failTellAt = -1;        // the n-th tell call (32- or 64-bit) fails
  bool failAllReadsFromThenOn = false;  // failReadAt and every later read fail
  int overstateReadAt = -1;             // the n-th read call reports readCountExcess bytes more
  uint32_t readCountExcess = 0;         // than it placed, as a host that overstates the count

  std::vector<uint8_t> data;
  int64_t position = 0;
  std::vector<HostCall> log;

  int reads() const { return Count(HostCall::kRead); }
  int seeks() const { return Count(HostCall::kSeek) + Count(HostCall::kSeek64); }
  int tells() const { return Count(HostCall::kTell) + Count(HostCall::kTell64); }
  int Count(HostCall::Kind kind) const;
  uint64_t bytesRequested = 0;                 // sum of the sizes asked for by read calls
  std::string LogText(size_t from = 0) const;  // one call per line, from log[from] on

 private:
  struct Self {
    HostFile host;
    MemoryFile *owner;
  } self_;
  int readCalls_ = 0, seekCalls_ = 0, tellCalls_ = 0;
  int32_t queryAnswer_ = 1;

  static MemoryFile *Of(HostFile *f) { return reinterpret_cast<Self *>(f)->owner; }
  static int32_t Read(HostFile *f, void *buf, uint32_t wanted, uint32_t *count);
  static int32_t Seek(HostFile *f, int32_t whence, int32_t offset);
  static int32_t Tell(HostFile *f, int32_t *position);
  static int32_t Query(HostFile *f, int32_t code, intptr_t zero);
  static int32_t Seek64(HostFile *f, int32_t whence, int64_t offset);
  static int32_t Tell64(HostFile *f, int64_t *position);
  bool SeekTo(int32_t whence, int64_t offset);
};

}  // namespace wmtest

#endif
