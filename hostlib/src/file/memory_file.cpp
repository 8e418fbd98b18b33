/*
 * Serves a file's bytes from one block of memory, reached through data_ whether the object owns
 * the block or borrows it. Copy goes through Own, while Borrow leaves owned_ empty.
 */
#include "file/memory_file.h"

#include <cstring>

namespace wmhost {

MemoryFile::MemoryFile(const uint8_t *data, size_t size, std::string name)
    : OwnedFile(std::move(name), static_cast<int64_t>(size)), data_(data) {}

std::unique_ptr<MemoryFile> MemoryFile::Own(std::vector<uint8_t> bytes, std::string name) {
  std::unique_ptr<MemoryFile> file(new MemoryFile(nullptr, bytes.size(), std::move(name)));
  file->owned_ = std::move(bytes);
  // Taken only after the move, since data_ has to point into the vector the file keeps.
  file->data_ = file->owned_.data();
  return file;
}

std::unique_ptr<MemoryFile> MemoryFile::Copy(const void *bytes, size_t size, std::string name) {
  const auto *p = static_cast<const uint8_t *>(bytes);
  return Own(std::vector<uint8_t>(p, p + size), std::move(name));
}

std::unique_ptr<MemoryFile> MemoryFile::Borrow(const void *bytes, size_t size, std::string name) {
  return std::unique_ptr<MemoryFile>(
      new MemoryFile(static_cast<const uint8_t *>(bytes), size, std::move(name)));
}

int MemoryFile::ByteAt(int64_t offset) const {
  return offset < 0 || offset >= size() ? -1 : data_[offset];
}

// Checks no bounds: offset and n must already lie within size().
int64_t MemoryFile::ReadAt(void *buffer, uint32_t n, int64_t offset) {
  std::memcpy(buffer, data_ + offset, n);
  return n;
}

}  // namespace wmhost
