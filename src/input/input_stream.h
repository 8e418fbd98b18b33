// The buffered reader over the host's file object.
#ifndef WORDMARC_INPUT_STREAM_H
#define WORDMARC_INPUT_STREAM_H

#include <cstddef>
#include <cstdint>

#include "decoder/decoder_state.h"
#include "wordmarc.h"

namespace wm {

// The tab table as the chunk start last read it from the file, so that later
// chunk starts can issue it again without leaving the buffer.
struct TabTableCopy {
  int32_t position;  // tabTablePos it was read at
  int16_t count;     // the table's count byte
  bool usable;       // read completely, with no end of input or host failure
  int32_t columns[kMaxTabStops];
};

}  // namespace wm

struct InputStream {
  int32_t remaining;    // unread bytes of the buffer
  uint32_t valid;       // bytes the last fill placed in the buffer
  int64_t bufferStart;  // file offset of the buffer's first byte
  const uint8_t *cursor;
  HostFile *file;
  uint8_t *buffer;
  uint32_t capacity;
  wm::TabTableCopy tabTableCopy;
};

static_assert(offsetof(InputStream, remaining) == 0);
static_assert(offsetof(InputStream, valid) == 4);
static_assert(offsetof(InputStream, bufferStart) == 8);

namespace wm {

inline constexpr uint32_t kDefaultBufferBytes = 2048;
inline constexpr int32_t kBufferSizeOption = 112;

// Loads the next stretch of the file; its first byte, or -1.
int StreamRefill(InputStream *s);

// The next byte of the file, 0 to 255, or -1 at the end or after a host failure.
inline int StreamGetByte(InputStream *s) {
  if (--s->remaining >= 0) [[likely]]
    return *s->cursor++;
  return StreamRefill(s);
}

// Logical position, in 32-bit arithmetic as hosts see it.
inline int32_t StreamPosition(const InputStream *s) {
  return static_cast<int32_t>(static_cast<uint32_t>(s->bufferStart) + s->valid -
                              static_cast<uint32_t>(s->remaining));
}

enum SeekWhence : uint16_t { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// 0, or -1 when the host's seek (or tell) failed.  Other whence values act as 0.
int32_t StreamSeekTo(InputStream *s, int32_t position, uint16_t whence);

}  // namespace wm

#endif
