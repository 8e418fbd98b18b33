// The benchmark host: a host file over memory that counts what the module
// asks of it, output routines that count their calls and fold every
// argument into a checksum, the two reading modes, and the floor.
#ifndef WORDMARC_BENCH_BENCH_HOST_H
#define WORDMARC_BENCH_BENCH_HOST_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "host_options.h"
#include "module_api.h"
#include "wordmarc.h"

namespace wmbench {

// A read-only file over a byte array.  It offers the 32-bit positioning path.
struct CountingFile {
  HostFile host;  // first, so the HostFile pointer is the CountingFile
  const uint8_t *data;
  int64_t size;
  int64_t position = 0;
  uint64_t bytesRequested = 0;  // sum of the sizes asked for by read calls
  uint32_t reads = 0, seeks = 0, tells = 0, queries = 0;

  CountingFile(const uint8_t *bytes, size_t n) : host{}, data(bytes), size(int64_t(n)) {
    host.read = &Read;
    host.seek = &Seek;
    host.tell = &Tell;
    host.query = &Query;
  }
  CountingFile(const CountingFile &) = delete;
  CountingFile &operator=(const CountingFile &) = delete;

  uint32_t calls() const { return reads + seeks + tells + queries; }

 private:
  static CountingFile *Of(HostFile *f) { return reinterpret_cast<CountingFile *>(f); }
  static int32_t Read(HostFile *f, void *buf, uint32_t wanted, uint32_t *count) {
    CountingFile *self = Of(f);
    ++self->reads;
    self->bytesRequested += wanted;
    const int64_t left = self->size - self->position;
    const uint32_t n = left <= 0 ? 0 : left < int64_t{wanted} ? uint32_t(left) : wanted;
    if (n != 0) std::memcpy(buf, self->data + self->position, n);
    self->position += n;
    *count = n;
    return 0;
  }
  static int32_t Seek(HostFile *f, int32_t whence, int32_t offset) {
    CountingFile *self = Of(f);
    ++self->seeks;
    const int64_t target = whence == 2 ? self->size + offset : int64_t{offset};
    if (target < 0) return -1;
    self->position = target;
    return 0;
  }
  static int32_t Tell(HostFile *f, int32_t *position) {
    CountingFile *self = Of(f);
    ++self->tells;
    *position = static_cast<int32_t>(self->position);
    return 0;
  }
  static int32_t Query(HostFile *f, int32_t, intptr_t) {
    ++Of(f)->queries;
    return 1;  // no 64-bit path
  }
};

enum class ReadMode {
  kOneChunk,      // the break routine answers 0 until the end of the document
  kPerParagraph,  // it answers 1 at every break, and the host reads again
};

inline const char *ReadModeName(ReadMode mode) {
  return mode == ReadMode::kOneChunk ? "one chunk" : "per para";
}

// What the output routines saw.
struct Sink {
  uint64_t calls = 0;
  uint64_t checksum = 0;
  uint64_t breaks = 0;
  uint16_t paragraphAnswer = 0;  // answer to a paragraph or page break
  bool ended = false;            // the end-of-document break came

  void Fold(uint64_t v) { checksum = (checksum << 5 | checksum >> 59) + v; }
};

constexpr uint64_t kUser2 = 0x5555666677778888ull;

// The output routines of the benchmark: count, and fold the arguments.
struct SinkRoutines {
  static Sink *Of(uint64_t user1) { return reinterpret_cast<Sink *>(user1); }

  static void Char(int32_t c, uint64_t u1, uint64_t) {
    Sink *s = Of(u1);
    ++s->calls;
    s->Fold(uint32_t(c));
  }
  static void Special(int32_t code, uint64_t u1, uint64_t) {
    Sink *s = Of(u1);
    ++s->calls;
    s->Fold(0x20000u | uint32_t(code));
  }
  static void TabStop(const TabStopRecord *t, uint64_t u1, uint64_t) {
    Sink *s = Of(u1);
    ++s->calls;
    s->Fold(0x40000u ^ uint32_t(t->kind) ^ uint32_t(t->alignChar) << 4 ^
            uint32_t(t->leaderChar) << 12 ^ uint64_t(uint32_t(t->tabPosition)) << 20);
  }
  static uint16_t Break(int32_t type, int32_t zero, uint64_t u1, uint64_t) {
    Sink *s = Of(u1);
    ++s->calls;
    ++s->breaks;
    s->Fold(0x50000u | uint32_t(type) << 8 | uint32_t(zero));
    if (type == SO_BREAK_END_OF_DOCUMENT) {
      s->ended = true;
      return 1;
    }
    return s->paragraphAnswer;
  }
  static void Section(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t) {
    Sink *s = Of(u1);
    ++s->calls;
    s->Fold(0x120000u ^ uint32_t(a) ^ uint32_t(b) ^ uint32_t(c));
  }
  static void Failure(int32_t code, uint64_t u1, uint64_t) {
    Sink *s = Of(u1);
    ++s->calls;
    s->Fold(0x140000u | uint32_t(code));
  }
  static void Spacing(int32_t mode, int32_t twips, int32_t b, int32_t c, uint64_t u1, uint64_t) {
    Sink *s = Of(u1);
    ++s->calls;
    s->Fold(0x210000u ^ uint32_t(mode) ^ uint64_t(uint32_t(twips)) << 8 ^ uint32_t(b) ^
            uint32_t(c));
  }
  static void Property(int32_t sel, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t) {
    Sink *s = Of(u1);
    ++s->calls;
    s->Fold(0x8D0000u ^ uint32_t(sel) ^ uint64_t(uint32_t(a)) << 8 ^ uint64_t(uint32_t(b)) << 40 ^
            uint32_t(c));
  }
};

// Registers the eight routines the decoder calls, taken from `Routines`.
template <typename Routines>
void RegisterRoutines(const ModuleApi &m, ProcBlock *proc) {
  m.setSoRtn(SO_EMIT_CHAR, reinterpret_cast<SORoutine>(&Routines::Char), proc);
  m.setSoRtn(SO_EMIT_SPECIAL, reinterpret_cast<SORoutine>(&Routines::Special), proc);
  m.setSoRtn(SO_EMIT_TAB_STOP, reinterpret_cast<SORoutine>(&Routines::TabStop), proc);
  m.setSoRtn(SO_EMIT_BREAK, reinterpret_cast<SORoutine>(&Routines::Break), proc);
  m.setSoRtn(SO_DECLARE_SECTION, reinterpret_cast<SORoutine>(&Routines::Section), proc);
  m.setSoRtn(SO_REPORT_FAILURE, reinterpret_cast<SORoutine>(&Routines::Failure), proc);
  m.setSoRtn(SO_SET_SPACING, reinterpret_cast<SORoutine>(&Routines::Spacing), proc);
  m.setSoRtn(SO_SET_PROPERTY, reinterpret_cast<SORoutine>(&Routines::Property), proc);
}

// Drives one document through a module as a host does: block, stream, open,
// section, then reads until the routines set `*ended` at the end-of-document
// break.  `user1` is handed to every routine.  Returns the number of
// VwStreamRead calls, or -1 when the module refused the document.
template <typename Routines>
int64_t DriveDocument(const ModuleApi &m, CountingFile &file, uint64_t user1, const bool *ended) {
  ProcBlock *proc = m.allocProc();
  InputStream *stream = nullptr;
  m.localUp(&file.host, &stream, proc);
  RegisterRoutines<Routines>(m, proc);
  m.setUser(user1, kUser2, proc);
  FileInfo info{};
  int64_t reads = -1;
  if (m.streamOpen(stream, 0, 0, &info, proc) == 0) {
    m.streamSection(stream, proc);
    reads = 0;
    while (!*ended) {
      m.streamRead(stream, proc);
      ++reads;
    }
  }
  HostFile *handedBack = nullptr;
  m.localDown(stream, &handedBack);
  m.freeProc(proc);
  return reads;
}

struct DecodeResult {
  Sink sink;
  int64_t streamReads = 0;  // VwStreamRead calls
  uint64_t bytesRequested = 0;
  uint32_t hostCalls = 0, hostReads = 0, hostSeeks = 0;
};

// Sets option 112 for the streams created from here on; 2 KiB is the
// default size, which a stream takes when the option is not set at all.
inline void SetBufferKb(uint32_t kilobytes) {
  if (kilobytes == 2)
    UTClearGlobalOption(HOST_OPTION_BUFFER_KB);
  else
    UTSetBufferSizeKb(kilobytes);
}

inline DecodeResult Decode(const ModuleApi &m, const std::vector<uint8_t> &doc, ReadMode mode) {
  DecodeResult r;
  r.sink.paragraphAnswer = mode == ReadMode::kPerParagraph ? 1 : 0;
  CountingFile file(doc.data(), doc.size());
  r.streamReads =
      DriveDocument<SinkRoutines>(m, file, reinterpret_cast<uint64_t>(&r.sink), &r.sink.ended);
  r.bytesRequested = file.bytesRequested;
  r.hostCalls = file.calls();
  r.hostReads = file.reads;
  r.hostSeeks = file.seeks;
  return r;
}

// The floor of the interface: the same host file and buffer size, the
// document read in buffer-sized reads until a read delivers nothing, and one
// indirect call of the character routine's argument list per content byte,
// record headers and trailers skipped.
struct FloorResult {
  Sink sink;
  uint64_t bytesRequested = 0;
};

using CharRoutine = void (*)(int32_t, uint64_t, uint64_t);

[[gnu::noinline]] inline FloorResult Floor(const std::vector<uint8_t> &doc, uint32_t capacity,
                                           CharRoutine emit) {
  FloorResult r;
  CountingFile file(doc.data(), doc.size());
  HostFile *f = &file.host;
  std::vector<uint8_t> buffer(capacity);
  const uint64_t u1 = reinterpret_cast<uint64_t>(&r.sink);
  // Record framing across buffer boundaries: header bytes to come, content
  // bytes to come, trailer bytes to come.
  int header = 2, high = 0, content = 0, trailer = 0;
  for (;;) {
    uint32_t valid = 0;
    if (f->read(f, buffer.data(), capacity, &valid) != 0 || valid == 0) break;
    const uint8_t *p = buffer.data();
    const uint8_t *end = p + valid;
    while (p < end) {
      if (content > 0) {
        const uint8_t *stop = end - p < content ? end : p + content;
        content -= static_cast<int>(stop - p);
        for (; p < stop; ++p) emit(*p, u1, kUser2);
      } else if (trailer > 0) {
        --trailer;
        ++p;
      } else if (header == 2) {
        high = *p++;
        if (high > 5) high = 0;
        header = 1;
      } else {
        const int length = high * 256 + *p++;
        content = length < 5 ? 1 : length - 4;
        trailer = 2;
        header = 2;
      }
    }
  }
  r.bytesRequested = file.bytesRequested;
  return r;
}

}  // namespace wmbench

#endif
