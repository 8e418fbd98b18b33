#include "export/deflate_spool.h"

#include <cstdio>

namespace wmhost {
namespace {

constexpr size_t kBufferBytes = 1u << 16;
// The spool is read back at once: speed matters more than size.
constexpr int kSpoolLevel = Z_BEST_SPEED;

}  // namespace

DeflateSpool::DeflateSpool(const std::string &temporaryDirectory) : buffer_(kBufferBytes) {
  file_ = TemporaryFile::Create(temporaryDirectory, error_);
  if (!file_) return;
  if (deflateInit(&stream_, kSpoolLevel) != Z_OK) {
    Fail("cannot start compression");
    return;
  }
  deflating_ = true;
}

DeflateSpool::~DeflateSpool() {
  if (deflating_) deflateEnd(&stream_);
}

bool DeflateSpool::Fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool DeflateSpool::Deflate(int flush) {
  do {
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(buffer_.size());
    const int result = deflate(&stream_, flush);
    if (result == Z_STREAM_ERROR) return Fail("compression failed");
    const size_t produced = buffer_.size() - stream_.avail_out;
    if (std::fwrite(buffer_.data(), 1, produced, file_->stream()) != produced) {
      return Fail("cannot write a temporary file");
    }
  } while (stream_.avail_out == 0);
  return true;
}

bool DeflateSpool::Write(std::string_view bytes) {
  if (!ok()) return false;
  if (!deflating_) return Fail("the spool has been replayed");
  while (!bytes.empty()) {
    const size_t count = bytes.size() < kBufferBytes ? bytes.size() : kBufferBytes;
    stream_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(count);
    if (!Deflate(Z_NO_FLUSH)) return false;
    bytes.remove_prefix(count);
  }
  return true;
}

bool DeflateSpool::Replay(const std::function<bool(std::string_view)> &take) {
  if (!ok()) return false;
  if (!deflating_) return Fail("the spool has been replayed");
  stream_.avail_in = 0;
  const bool finished = Deflate(Z_FINISH);
  deflateEnd(&stream_);
  deflating_ = false;
  FILE *file = file_->stream();
  if (!finished || std::fflush(file) != 0) return Fail("cannot write a temporary file");
  std::rewind(file);

  z_stream inflater = {};
  if (inflateInit(&inflater) != Z_OK) return Fail("cannot start decompression");
  std::vector<unsigned char> input(kBufferBytes);
  std::vector<char> output(kBufferBytes);
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    if (inflater.avail_in == 0) {
      const size_t count = std::fread(input.data(), 1, input.size(), file);
      if (count == 0) break;
      inflater.next_in = input.data();
      inflater.avail_in = static_cast<uInt>(count);
    }
    inflater.next_out = reinterpret_cast<Bytef *>(output.data());
    inflater.avail_out = static_cast<uInt>(output.size());
    result = inflate(&inflater, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) break;
    const size_t produced = output.size() - inflater.avail_out;
    if (produced > 0 && !take(std::string_view(output.data(), produced))) {
      inflateEnd(&inflater);
      return false;
    }
  }
  inflateEnd(&inflater);
  if (result != Z_STREAM_END) return Fail("cannot read back a temporary file");
  return true;
}

}  // namespace wmhost
