// The buffered reader over the host's file object.  The lowest layer of the
// module: it knows the host's file object and the host engine's option, and
// nothing of the decoder above it.
#ifndef WORDMARC_INPUT_STREAM_H
#define WORDMARC_INPUT_STREAM_H

#include <cstddef>
#include <cstdint>

#include "wordmarc.h"
#include "wordmarc_format.h"

namespace wm {

// The tab table as a chunk start last read it from the file, kept with the
// stream it was read from, so that later chunk starts can issue it again
// without leaving the buffer.  Only the decoder reads or writes it.
struct TabTableCopy {
  int32_t position;  // tabTablePos it was read at
  int16_t count;     // the table's count byte
  bool usable;       // read completely, with no end of input or host failure
  int32_t columns[wmformat::kMaxTabStops];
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
  // Counts every call that may have moved the stream: seeks, refills, and
  // the readers that mark it (StreamMarkChanged).  A reader that keeps its
  // place in registers while it calls out compares it before it goes on.
  uint32_t changes;
  wm::TabTableCopy tabTableCopy;
};

static_assert(offsetof(InputStream, remaining) == 0);
static_assert(offsetof(InputStream, valid) == 4);
static_assert(offsetof(InputStream, bufferStart) == 8);

namespace wm {

inline constexpr int kEndOfInput = -1;

// A stream over file with the buffer size the host's option asks for, or
// null when the heap has no room.
InputStream *CreateStream(HostFile *file);
// Frees the stream; its file object, or null for a null stream.
HostFile *DestroyStream(InputStream *s);

// Loads the next stretch of the file; its first byte, or kEndOfInput.
int StreamRefill(InputStream *s);

// The next byte of the file, 0 to 255, or kEndOfInput at the end or after a
// host failure.
inline int StreamGetByte(InputStream *s) {
  if (--s->remaining >= 0) [[likely]]
    return *s->cursor++;
  return StreamRefill(s);
}

// For readers that move the stream with no seek or refill: whoever keeps its
// place in registers must not go on from there.
inline void StreamMarkChanged(InputStream *s) { ++s->changes; }

// Logical position, in 32-bit arithmetic as hosts see it.
inline int32_t StreamPosition(const InputStream *s) {
  return static_cast<int32_t>(static_cast<uint32_t>(s->bufferStart) + s->valid -
                              static_cast<uint32_t>(s->remaining));
}

// Whence values of StreamSeekTo; the host sees only the first and the last.
enum SeekWhence : uint16_t {
  kSeekSet = WM_HOSTFILE_SEEK_SET,
  kSeekCurrent = 1,
  kSeekEnd = WM_HOSTFILE_SEEK_END
};

// WM_OK, or WM_POSITION_FAILED when the host's seek (or tell) failed.  Other
// whence values act as kSeekSet.
int32_t StreamSeekTo(InputStream *s, int32_t position, uint16_t whence);

}  // namespace wm

#endif
