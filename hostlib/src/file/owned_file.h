// A file whose bytes the library holds (memory) or reads itself (a regular
// file's descriptor): it keeps its own position, can ignore seeks, and can
// answer ByteAt.
#ifndef WORDMARC_HOST_OWNED_FILE_H
#define WORDMARC_HOST_OWNED_FILE_H

#include <cstdint>
#include <string>

#include "file/host_file_slots.h"

namespace wmhost {

class OwnedFile : public File {
 public:
  int64_t size() const override { return size_; }
  bool holdsBytes() const override { return true; }
  int64_t position() const override { return position_; }
  void SetPosition(int64_t position) { position_ = readCursor_ = position; }

 protected:
  OwnedFile(std::string name, int64_t size) : File(std::move(name)), size_(size) {}
  // Copies up to n bytes from offset: the count, or -1 when reading failed.
  virtual int64_t ReadAt(void *buffer, uint32_t n, int64_t offset) = 0;

 private:
  bool DoRead(void *buffer, uint32_t wanted, uint32_t *placed) override;
  bool DoSeek(int32_t whence, int64_t offset) override;
  bool DoTell(int64_t *position) override;
  void DoRewind() override { position_ = readCursor_ = 0; }

  int64_t size_;
  int64_t position_ = 0;
  int64_t readCursor_ = 0;  // where reads come from while seeks are ignored
};

}  // namespace wmhost

#endif
