// A file over bytes in memory: copied, owned or borrowed.
#ifndef WORDMARC_HOST_MEMORY_FILE_H
#define WORDMARC_HOST_MEMORY_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file/owned_file.h"

namespace wmhost {

class MemoryFile : public OwnedFile {
 public:
  // Copies the bytes.
  static std::unique_ptr<MemoryFile> Copy(const void *bytes, size_t size, std::string name);
  static std::unique_ptr<MemoryFile> Own(std::vector<uint8_t> bytes, std::string name);
  // Borrows the bytes: they must outlive the file.
  static std::unique_ptr<MemoryFile> Borrow(const void *bytes, size_t size, std::string name);
  int ByteAt(int64_t offset) const override;
  const uint8_t *data() const { return data_; }

 private:
  MemoryFile(const uint8_t *data, size_t size, std::string name);
  int64_t ReadAt(void *buffer, uint32_t n, int64_t offset) override;
  std::vector<uint8_t> owned_;
  const uint8_t *data_;
};

}  // namespace wmhost

#endif
