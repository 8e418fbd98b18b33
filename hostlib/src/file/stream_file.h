// A stream of the caller's, read through its callbacks.  It keeps the bytes
// of its last two reads, which hold what the module has just taken, and the
// last few bytes read in a row, so that breaks can be told apart without
// reading the stream behind the module.
#ifndef WORDMARC_HOST_STREAM_FILE_H
#define WORDMARC_HOST_STREAM_FILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file/host_file_slots.h"

namespace wmhost {

class StreamFile : public File {
 public:
  StreamFile(const wmh_stream &stream, std::string name);
  ~StreamFile() override;
  int64_t size() const override { return -1; }
  int64_t position() const override { return position_; }
  int ByteAt(int64_t offset) const override;
  // Reads the stream again from its start, a block at a time, and seeks it
  // back where the module left it.
  bool LookBack(const std::function<void(const ByteReader &, int64_t size)> &look) const override;

 private:
  struct Block {
    int64_t start = -1;
    std::vector<uint8_t> bytes;
  };
  bool DoRead(void *buffer, uint32_t wanted, uint32_t *placed) override;
  bool DoSeek(int32_t whence, int64_t offset) override;
  bool DoTell(int64_t *position) override;
  void DoRewind() override;
  wmh_stream stream_;
  int64_t position_ = 0;  // -1 once a seek from the end left it unknown
  Block latest_, before_;
  // The last bytes read in a row, however short the reads: enough to see a
  // break byte behind a record's trailer.
  static constexpr size_t kRecentBytes = 8;
  Block recent_;
};

}  // namespace wmhost

#endif
