/*
 * Serves reads and seeks over a file of known size through ReadAt, clamping each read to the bytes
 * left, so that reading at the end succeeds with a count of zero.
 */
#include "file/owned_file.h"

#include <algorithm>

namespace wmhost {

bool OwnedFile::DoRead(void *buffer, uint32_t wanted, uint32_t *placed) {
  int64_t &from = faults().ignore_positions ? readCursor_ : position_;
  const int64_t left = std::max<int64_t>(0, size_ - from);
  const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(wanted, left));
  const int64_t got = n == 0 ? 0 : ReadAt(buffer, n, from);
  if (got < 0) return false;
  from += got;
  *placed = static_cast<uint32_t>(got);
  return true;
}

bool OwnedFile::DoSeek(int32_t whence, int64_t offset) {
  // A target past the end is accepted; only a negative one fails.
  const int64_t target = whence == WM_HOSTFILE_SEEK_END ? size_ + offset : offset;
  if (target < 0) return false;
  if (!faults().ignore_positions) position_ = target;
  return true;
}

bool OwnedFile::DoTell(int64_t *position) {
  *position = position_;
  return true;
}

}  // namespace wmhost
