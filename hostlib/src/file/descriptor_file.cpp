#include "file/descriptor_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace wmhost {

DescriptorFile::DescriptorFile(int fd, bool owned, int64_t size, std::string name)
    : OwnedFile(std::move(name), size), fd_(fd), owned_(owned) {}

DescriptorFile::~DescriptorFile() {
  if (owned_) close(fd_);
}

int64_t DescriptorFile::ReadFully(void *buffer, size_t n, int64_t offset) const {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd_, static_cast<uint8_t *>(buffer) + done, n - done,
                              offset + static_cast<int64_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;  // the file shrank under us: what was read stands
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool DescriptorFile::Holds(int64_t offset, int64_t n) const {
  return offset >= blockStart_ && offset + n <= blockStart_ + static_cast<int64_t>(blockBytes_);
}

int64_t DescriptorFile::LoadBlock(int64_t offset) const {
  // The readers go forward through the file, each looking a few bytes back
  // (the breaks behind the module, the check of a converted document's
  // records).
  constexpr int64_t kBehind = 256;
  block_.resize(kBlockBytes);
  blockStart_ = std::max<int64_t>(0, offset - kBehind);
  const int64_t got = ReadFully(block_.data(), block_.size(), blockStart_);
  // Bytes a growing file has gained since it was opened are none of its own.
  const int64_t held = std::max<int64_t>(got, 0);
  blockBytes_ = static_cast<size_t>(std::clamp<int64_t>(size() - blockStart_, 0, held));
  return got;
}

int64_t DescriptorFile::ReadAt(void *buffer, uint32_t n, int64_t offset) {
  int64_t got = 0;
  if (n >= kDirectBytes) {
    got = ReadFully(buffer, n, offset);
  } else {
    if (!Holds(offset, n)) got = LoadBlock(offset);
    if (got >= 0) {
      const int64_t end = std::min(offset + n, blockStart_ + static_cast<int64_t>(blockBytes_));
      got = std::max<int64_t>(0, end - offset);
      if (got > 0) {
        std::memcpy(buffer, block_.data() + (offset - blockStart_), static_cast<size_t>(got));
      }
    }
  }
  if (got < 0) Fail(std::strerror(errno));
  return got;
}

int DescriptorFile::ByteAt(int64_t offset) const {
  // Mostly in the block: one comparison, before and past it alike.
  const uint64_t inBlock = static_cast<uint64_t>(offset - blockStart_);
  if (inBlock < blockBytes_) return block_[inBlock];
  if (offset < 0 || offset >= size()) return -1;
  if (LoadBlock(offset) < 0 || !Holds(offset, 1)) return -1;
  return block_[static_cast<size_t>(offset - blockStart_)];
}

}  // namespace wmhost
