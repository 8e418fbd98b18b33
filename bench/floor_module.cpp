/*
 * Two heap objects stand behind the host's opaque handles: a FloorBlock with the callbacks and
 * user values, and a FloorStream with the host file, the read buffer and the position.
 * FloorGetRtns publishes the functions; a host then allocates a block, calls LocalUp, and
 * registers its routines and user values before StreamRead. That one call decodes the rest of the
 * file and passes each content byte to the character routine. LocalDown and FreeProc release the
 * two objects.
 */
#include "floor_module.h"

#include <vector>

#include "global_options.h"
#include "wordmarc_format.h"

namespace wmbench {
namespace {

// Stands in for an unregistered routine, so StreamRead can call through the pointer without a null
// test per character.
void NoChar(int32_t, uint64_t, uint64_t) {}
uint16_t NoBreak(int32_t, int32_t, uint64_t, uint64_t) { return SO_BREAK_GO_ON; }

struct FloorBlock {
  SOEmitCharFn emitChar = &NoChar;
  SOEmitBreakFn emitBreak = &NoBreak;
  uint64_t user1 = 0, user2 = 0;
};

struct FloorStream {
  HostFile *file;
  std::vector<uint8_t> buffer;
  int32_t position = 0;  // bytes read so far
};

// The casts are unchecked: a ProcBlock must come from AllocProc and an InputStream from LocalUp.
FloorBlock &Block(ProcBlock *proc) { return *reinterpret_cast<FloorBlock *>(proc); }
FloorStream &Stream(InputStream *stream) { return *reinterpret_cast<FloorStream *>(stream); }

// The option in kilobytes, else the module's default; the benchmark sets
// nothing the module would refuse.
uint32_t BufferCapacity() {
  uint32_t kilobytes = 0;
  int32_t size = sizeof kilobytes;
  const bool set = UTGetGlobalOption(WM_OPTION_BUFFER_KB, &kilobytes, &size) == 0;
  // An option of 64 gives 65536 bytes. Zero falls back to the default, since an empty buffer would
  // end StreamRead at its first read.
  return set && kilobytes != 0 ? kilobytes * 1024 : WM_DEFAULT_BUFFER_BYTES;
}

ProcBlock *AllocProc() { return reinterpret_cast<ProcBlock *>(new FloorBlock); }
void FreeProc(ProcBlock *proc) { delete &Block(proc); }

void LocalUp(HostFile *file, InputStream **stream, ProcBlock *proc) {
  *stream = reinterpret_cast<InputStream *>(
      new FloorStream{file, std::vector<uint8_t>(BufferCapacity())});
  // Resets routines and user values to their defaults, so SetSoRtn and SetUser take effect only
  // when called after this.
  if (proc != nullptr) Block(proc) = FloorBlock{};
}

void LocalDown(InputStream *stream, HostFile **file) {
  // The file is handed back, not closed; the stream owns just its buffer.
  if (file != nullptr) *file = Stream(stream).file;
  delete &Stream(stream);
}

void SetSoRtn(uint16_t id, SORoutine routine, ProcBlock *proc) {
  if (id == SO_EMIT_CHAR) {
    Block(proc).emitChar = routine != nullptr ? reinterpret_cast<SOEmitCharFn>(routine) : &NoChar;
  } else if (id == SO_EMIT_BREAK) {
    Block(proc).emitBreak =
        routine != nullptr ? reinterpret_cast<SOEmitBreakFn>(routine) : &NoBreak;
  }
}

void SetUser(uint64_t user1, uint64_t user2, ProcBlock *proc) {
  Block(proc).user1 = user1;
  Block(proc).user2 = user2;
}

int32_t StreamOpen(InputStream *, intptr_t, intptr_t, FileInfo *, ProcBlock *) { return WM_OK; }
int32_t StreamSection(InputStream *, ProcBlock *) { return WM_OK; }

int32_t StreamRead(InputStream *stream, ProcBlock *proc) {
  using namespace wmformat;
  FloorStream &s = Stream(stream);
  const FloorBlock &b = Block(proc);
  HostFile *f = s.file;
  // Copied before the loop, so a character routine registered during the read isn't used until the
  // next StreamRead.
  const SOEmitCharFn emit = b.emitChar;
  const uint64_t u1 = b.user1, u2 = b.user2;
  const uint32_t capacity = static_cast<uint32_t>(s.buffer.size());
  // Record framing across buffer boundaries: header bytes to come, content
  // bytes to come, trailer bytes to come.
  int header = kRecordHeaderBytes, high = 0, content = 0, trailer = 0;
  for (;;) {
    uint32_t valid = 0;
    if (f->read(f, s.buffer.data(), capacity, &valid) != 0 || valid == 0) break;
    // Advances by the whole read before any of its characters go out, so StreamTell inside a
    // callback gives the end of the buffered bytes.
    s.position += static_cast<int32_t>(valid);
    const uint8_t *p = s.buffer.data();
    const uint8_t *end = p + valid;
    while (p < end) {
      if (content > 0) {
        // With 80 content bytes due and 50 left in the buffer, 50 go out now and 30 stay due for
        // the next read.
        const uint8_t *stop = end - p < content ? end : p + content;
        content -= static_cast<int>(stop - p);
        for (; p < stop; ++p) emit(*p, u1, u2);
      } else if (trailer > 0) {
        --trailer;
        ++p;
      } else if (header == kRecordHeaderBytes) {
        high = *p++;
        // An oversized high byte counts as zero, leaving the low byte alone as the length.
        if (high > kMaxLengthHighByte) high = 0;
        header = 1;
      } else {
        const int length = high * 256 + *p++;
        // High 1 and low 4 make 260, less the framing bytes. A length that covers no more than the
        // framing still yields one content byte.
        content = length <= kRecordFramingBytes ? 1 : length - kRecordFramingBytes;
        trailer = kRecordTrailerBytes;
        header = kRecordHeaderBytes;
      }
    }
  }
  b.emitBreak(SO_BREAK_END_OF_DOCUMENT, 0, u1, u2);
  return WM_OK;
}

int32_t StreamTell(InputStream *stream, int32_t *position) {
  *position = Stream(stream).position;
  return WM_OK;
}
int32_t StreamSeek(InputStream *, const int32_t *) { return WM_POSITION_FAILED; }
int32_t GetInfo(void *, uint16_t) { return WM_INFO_NOT_ANSWERED; }
void CopyState(void *, ProcBlock *) {}
void SetState(const void *, ProcBlock *) {}

}  // namespace

// The count is ignored, so the table needs room up to WM_RTN_SET_SO_RTN whatever the caller
// passes.
void FloorGetRtns(RoutineTable *table, uint16_t) {
  void **e = table->entries;
  e[WM_RTN_STREAM_OPEN] = reinterpret_cast<void *>(&StreamOpen);
  e[WM_RTN_STREAM_SECTION] = reinterpret_cast<void *>(&StreamSection);
  e[WM_RTN_STREAM_READ] = reinterpret_cast<void *>(&StreamRead);
  e[WM_RTN_STREAM_TELL] = reinterpret_cast<void *>(&StreamTell);
  e[WM_RTN_STREAM_SEEK] = reinterpret_cast<void *>(&StreamSeek);
  e[WM_RTN_GET_INFO] = reinterpret_cast<void *>(&GetInfo);
  e[WM_RTN_GET_DATA] = reinterpret_cast<void *>(&CopyState);
  e[WM_RTN_SET_DATA] = reinterpret_cast<void *>(&SetState);
  e[WM_RTN_LOCAL_UP] = reinterpret_cast<void *>(&LocalUp);
  e[WM_RTN_LOCAL_DOWN] = reinterpret_cast<void *>(&LocalDown);
  e[WM_RTN_ALLOC_PROC] = reinterpret_cast<void *>(&AllocProc);
  e[WM_RTN_FREE_PROC] = reinterpret_cast<void *>(&FreeProc);
  e[WM_RTN_SET_USER] = reinterpret_cast<void *>(&SetUser);
  e[WM_RTN_SET_SO_RTN] = reinterpret_cast<void *>(&SetSoRtn);
}

}  // namespace wmbench
