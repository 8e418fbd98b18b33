/*
 * Passes reads, seeks and tells on to the caller's callbacks and copies what each read delivers
 * into small blocks tagged with their offsets. ByteAt answers from those copies alone and leaves
 * the stream where it is. LookBack does move the stream, and once look has run it seeks back to
 * position_ if that is known. The copies are therefore only as good as position_, which DoRead,
 * DoSeek and DoRewind keep up to date.
 */
#include "file/stream_file.h"

#include <algorithm>
#include <utility>

namespace wmhost {

StreamFile::StreamFile(const wmh_stream &stream, std::string name)
    : File(std::move(name)), stream_(stream) {}

StreamFile::~StreamFile() = default;

bool StreamFile::DoRead(void *buffer, uint32_t wanted, uint32_t *placed) {
  const int64_t got = stream_.read(stream_.context, buffer, wanted);
  if (got < 0 || got > wanted) {
    Fail(got < 0 ? "the stream's read failed" : "the stream's read placed more than asked for");
    return false;
  }
  // The swap turns the last read into the one before it; the older block's storage is then
  // overwritten with the new bytes.
  std::swap(before_, latest_);
  latest_.start = position_;
  const auto *bytes = static_cast<const uint8_t *>(buffer);
  latest_.bytes.assign(bytes, bytes + got);
  if (position_ < 0 || recent_.start < 0 ||
      recent_.start + static_cast<int64_t>(recent_.bytes.size()) != position_) {
    recent_.start = position_;  // not in a row with the bytes before: start again
    recent_.bytes.clear();
  }
  recent_.bytes.insert(recent_.bytes.end(), bytes, bytes + got);
  // With eight bytes held and five more read there are 13, so the first five go and start moves up
  // by five.
  if (recent_.bytes.size() > kRecentBytes) {
    const size_t drop = recent_.bytes.size() - kRecentBytes;
    recent_.bytes.erase(recent_.bytes.begin(),
                        recent_.bytes.begin() + static_cast<ptrdiff_t>(drop));
    recent_.start += static_cast<int64_t>(drop);
  }
  if (position_ >= 0) position_ += got;
  *placed = static_cast<uint32_t>(got);
  return true;
}

bool StreamFile::DoSeek(int32_t whence, int64_t offset) {
  if (stream_.seek(stream_.context, offset, whence) != 0) return false;
  // After a seek from the end only tell can give the position. Without it -1 stays, and blocks
  // recorded from then on carry a negative start, which ByteAt skips.
  position_ = whence == WM_HOSTFILE_SEEK_SET ? offset : -1;
  if (position_ < 0 && stream_.tell != nullptr) position_ = stream_.tell(stream_.context);
  return true;
}

bool StreamFile::DoTell(int64_t *position) {
  const int64_t p = stream_.tell != nullptr ? stream_.tell(stream_.context) : position_;
  if (p < 0) return false;
  *position = p;
  return true;
}

int StreamFile::ByteAt(int64_t offset) const {
  for (const Block *b : {&latest_, &before_, &recent_}) {
    if (b->start >= 0 && offset >= b->start &&
        offset < b->start + static_cast<int64_t>(b->bytes.size())) {
      return b->bytes[static_cast<size_t>(offset - b->start)];
    }
  }
  return -1;
}

bool StreamFile::LookBack(const std::function<void(const ByteReader &, int64_t size)> &look) const {
  const wmh_stream &s = stream_;
  constexpr int64_t kLookBackBlock = int64_t{64} << 10;
  Block block;
  int64_t size = -1;
  if (s.tell != nullptr) {
    if (s.seek(s.context, 0, WM_HOSTFILE_SEEK_END) == 0) size = s.tell(s.context);
  } else if (s.seek(s.context, 0, WM_HOSTFILE_SEEK_SET) == 0) {
    // Without tell the size is counted by reading to the end.
    block.bytes.resize(kLookBackBlock);
    size = 0;
    // The block is mere scratch space here: its start stays -1, so byteAt does not take the
    // counted bytes for a loaded block.
    for (int64_t got; (got = s.read(s.context, block.bytes.data(), block.bytes.size())) != 0;) {
      if (got < 0 || got > kLookBackBlock) return false;
      size += got;
    }
  }
  if (size < 0) return false;
  bool failed = false;
  const ByteReader byteAt = [&](int64_t offset) -> int {
    if (offset < 0 || offset >= size || failed) return -1;
    if (block.start < 0 || offset < block.start ||
        offset >= block.start + static_cast<int64_t>(block.bytes.size())) {
      // For offset 70000 in a stream of 100000 bytes the block starts at 65536 and holds the
      // remaining 34464 bytes.
      block.start = offset - offset % kLookBackBlock;
      block.bytes.resize(static_cast<size_t>(std::min(kLookBackBlock, size - block.start)));
      size_t filled = 0;
      failed = s.seek(s.context, block.start, WM_HOSTFILE_SEEK_SET) != 0;
      while (!failed && filled < block.bytes.size()) {
        const int64_t got =
            s.read(s.context, block.bytes.data() + filled, block.bytes.size() - filled);
        // An end of stream before the block is full is a failure too, as size promised those
        // bytes. Once failed is set, each later call answers -1.
        failed = got <= 0 || static_cast<size_t>(got) > block.bytes.size() - filled;
        if (!failed) filled += static_cast<size_t>(got);
      }
      if (failed) return -1;
    }
    return block.bytes[static_cast<size_t>(offset - block.start)];
  };
  look(byteAt, size);
  if (position_ >= 0) s.seek(s.context, position_, WM_HOSTFILE_SEEK_SET);
  return !failed;
}

void StreamFile::DoRewind() {
  if (stream_.seek(stream_.context, 0, WM_HOSTFILE_SEEK_SET) == 0) position_ = 0;
}

}  // namespace wmhost
