// The output of a converter: made in a string, handed to the ByteOutput in
// pieces of a few hundred kilobytes, so that a long document is not held in
// memory and the writes are large.
#ifndef WORDMARC_HOST_OUTPUT_BUFFER_H
#define WORDMARC_HOST_OUTPUT_BUFFER_H

#include <string>

#include "common/byte_output.h"

namespace wmhost {

class OutputBuffer {
 public:
  static constexpr size_t kPieceBytes = size_t{1} << 18;

  explicit OutputBuffer(ByteOutput &out) : out_(out) {}

  // Where the converter appends its bytes.
  std::string &text() { return pending_; }
  const std::string &text() const { return pending_; }
  // Hands the bytes over once a piece is full.
  void Made() {
    if (pending_.size() >= kPieceBytes) Flush();
  }
  // Hands every byte made so far over.
  void Flush() {
    if (!failed_ && !pending_.empty()) failed_ = !out_.Write(pending_.data(), pending_.size());
    pending_.clear();
  }
  bool failed() const { return failed_; }

 private:
  ByteOutput &out_;
  std::string pending_;
  bool failed_ = false;
};

// Output kept in memory.
class StringOutput : public ByteOutput {
 public:
  bool Write(const char *bytes, size_t count) override {
    text.append(bytes, count);
    return true;
  }
  std::string text;
};

}  // namespace wmhost

#endif
