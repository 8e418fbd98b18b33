#include "export/deflate_spool.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace wmhost {
namespace {

constexpr size_t kBufferBytes = 1u << 16;
// The spool is read back at once: speed matters more than size.
constexpr int kSpoolLevel = Z_BEST_SPEED;

}  // namespace

DeflateSpool::DeflateSpool(const std::string &temporaryDirectory) {
  file_ = TemporaryFile::Create(temporaryDirectory, error_);
  if (!file_) return;
  FILE *stream = file_->stream();
  deflater_ = std::make_unique<BlockDeflater>(kSpoolLevel, [stream](std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  });
}

DeflateSpool::~DeflateSpool() = default;

bool DeflateSpool::Fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool DeflateSpool::Write(std::string_view bytes) {
  if (!ok()) return false;
  if (deflater_ == nullptr) return Fail("the spool has been replayed");
  return deflater_->Write(bytes) || Fail("cannot write a temporary file");
}

bool DeflateSpool::Replay(const std::function<bool(std::string_view)> &take) {
  if (!ok()) return false;
  if (deflater_ == nullptr) return Fail("the spool has been replayed");
  const bool finished = deflater_->Finish();
  deflater_.reset();
  FILE *file = file_->stream();
  if (!finished || std::fflush(file) != 0) return Fail("cannot write a temporary file");
  std::rewind(file);

  z_stream inflater = {};
  if (inflateInit2(&inflater, -15) != Z_OK) return Fail("cannot start decompression");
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
