// A regular file read where it lies, through its descriptor.
#ifndef WORDMARC_HOST_DESCRIPTOR_FILE_H
#define WORDMARC_HOST_DESCRIPTOR_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file/owned_file.h"

namespace wmhost {

class DescriptorFile : public OwnedFile {
 public:
  // fd: a regular file of size bytes; owned: closed with the file.
  DescriptorFile(int fd, bool owned, int64_t size, std::string name);
  ~DescriptorFile() override;
  int ByteAt(int64_t offset) const override;

 private:
  int64_t ReadAt(void *buffer, uint32_t n, int64_t offset) override;
  // Up to n bytes from offset, fewer at the end of the file; -1 with errno
  // set when reading failed.
  int64_t ReadFully(void *buffer, size_t n, int64_t offset) const;
  bool Holds(int64_t offset, int64_t n) const;
  // Reads the block around offset: what ReadFully gave.
  int64_t LoadBlock(int64_t offset) const;

  // The module reads 2 KiB at a time unless told otherwise, and ByteAt
  // looks behind it again and again: both are served from a block of the
  // file read in one call.  Reads of a large buffer go straight to it.
  static constexpr size_t kBlockBytes = size_t{256} << 10;
  static constexpr uint32_t kDirectBytes = 32u << 10;
  int fd_;
  bool owned_;
  mutable std::vector<uint8_t> block_;
  mutable int64_t blockStart_ = 0;
  mutable size_t blockBytes_ = 0;
};

}  // namespace wmhost

#endif
