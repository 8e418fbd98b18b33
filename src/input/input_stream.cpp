// Stream creation, refill and positioning.
#include "input/input_stream.h"

#include <cstdlib>
#include <cstring>

#include "global_options.h"

namespace wm {
namespace {

// Buffer size from the host's option, in kilobytes.  An unset option, 0, or a
// byte count beyond a signed 32-bit integer gives the default.
uint32_t BufferCapacity() {
  unsigned char answer[16] = {};
  int32_t size = sizeof answer;
  if (UTGetGlobalOption(WM_OPTION_BUFFER_KB, answer, &size) != 0) return WM_DEFAULT_BUFFER_BYTES;
  uint32_t kilobytes;
  std::memcpy(&kilobytes, answer, sizeof kilobytes);
  const uint64_t bytes = uint64_t{kilobytes} * 1024;
  if (bytes == 0 || bytes > INT32_MAX) return WM_DEFAULT_BUFFER_BYTES;
  return static_cast<uint32_t>(bytes);
}

bool Use64BitPath(HostFile *f) {
  return f->query(f, WM_HOSTFILE_QUERY_64BIT, 0) == 0 && f->seek64 != nullptr &&
         f->tell64 != nullptr;
}

// Brings the host's file position to bufferStart, seeking only when it differs.
bool PositionHostAtBufferStart(InputStream *s) {
  HostFile *f = s->file;
  if (Use64BitPath(f)) {
    int64_t p = 0;
    f->tell64(f, &p);
    return p == s->bufferStart || f->seek64(f, kSeekSet, s->bufferStart) == 0;
  }
  int32_t p = 0;
  f->tell(f, &p);
  return s->bufferStart == int64_t{static_cast<uint32_t>(p)} ||
         f->seek(f, kSeekSet, static_cast<int32_t>(s->bufferStart)) == 0;
}

}  // namespace

InputStream *CreateStream(HostFile *file) {
  const uint32_t capacity = BufferCapacity();
  auto *stream = static_cast<InputStream *>(std::calloc(1, sizeof(InputStream)));
  if (stream == nullptr) return nullptr;
  // Zeroed: a host that reports more bytes than it placed exposes zeros
  // there, never what the heap held before.
  stream->buffer = static_cast<uint8_t *>(std::calloc(1, capacity));
  if (stream->buffer == nullptr) {
    std::free(stream);
    return nullptr;
  }
  stream->file = file;
  stream->capacity = capacity;
  return stream;
}

HostFile *DestroyStream(InputStream *s) {
  if (s == nullptr) return nullptr;
  HostFile *file = s->file;
  std::free(s->buffer);
  std::free(s);
  return file;
}

int StreamRefill(InputStream *s) {
  HostFile *f = s->file;
  StreamMarkChanged(s);
  s->bufferStart += s->valid;
  bool filled = PositionHostAtBufferStart(s) &&
                f->read(f, s->buffer, s->capacity, &s->valid) == 0 && s->valid != 0;
  s->cursor = s->buffer + 1;
  if (!filled) {
    s->valid = 0;
    s->remaining = 0;
    return kEndOfInput;
  }
  if (s->valid > s->capacity) s->valid = s->capacity;  // never trust a count past the buffer
  s->remaining = static_cast<int32_t>(s->valid - 1);
  return s->buffer[0];
}

int32_t StreamSeekTo(InputStream *s, int32_t position, uint16_t whence) {
  StreamMarkChanged(s);
  if (whence == kSeekCurrent) {
    position = static_cast<int32_t>(static_cast<uint32_t>(position) + s->valid +
                                    static_cast<uint32_t>(s->bufferStart) -
                                    static_cast<uint32_t>(s->remaining));
  } else if (whence == kSeekEnd) {
    HostFile *f = s->file;
    if (f->seek(f, kSeekEnd, position) != 0 || f->tell(f, &position) != 0)
      return WM_POSITION_FAILED;
  }
  const int64_t target = int64_t{static_cast<uint32_t>(position)};
  if (s->bufferStart <= target && target < s->bufferStart + int64_t{s->valid}) {
    s->remaining = static_cast<int32_t>(s->valid + static_cast<uint32_t>(s->bufferStart) -
                                        static_cast<uint32_t>(position));
    s->cursor = s->buffer + (s->valid - static_cast<uint32_t>(s->remaining));
    return WM_OK;
  }
  s->valid = 0;
  s->remaining = 0;
  const int32_t answer = s->file->seek(s->file, kSeekSet, position);
  s->bufferStart = position;
  return answer == 0 ? WM_OK : WM_POSITION_FAILED;
}

}  // namespace wm
