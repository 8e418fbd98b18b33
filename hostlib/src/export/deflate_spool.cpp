/*
 * Deflates bytes into a temporary file as they arrive, then copies the compressed bytes into an
 * open zip entry without inflating them. Writes go through the deflater, whose callback appends
 * finished blocks to the file. The splice ends the deflater, rewinds the file and streams it to
 * the zip, so it works only once.
 */
#include "export/deflate_spool.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "export/zip_archive.h"

namespace wmhost {
namespace {

constexpr size_t kBufferBytes = 1u << 16;

}  // namespace

DeflateSpool::DeflateSpool(const std::string &temporaryDirectory) {
  file_ = TemporaryFile::Create(temporaryDirectory, error_);
  if (!file_) return;
  FILE *stream = file_->stream();
  // The level of the zip's entries, since the spool becomes part of one.
  deflater_ = std::make_unique<BlockDeflater>(
      Z_DEFAULT_COMPRESSION, [this, stream](std::string_view bytes) {
        // Runs on the thread that calls Write or Finish, never on a compressing one, so the count
        // needs no lock.
        fileBytes_ += bytes.size();
        return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
      });
}

DeflateSpool::~DeflateSpool() = default;

bool DeflateSpool::Fail(std::string message) {
  // ok() tests error_ for emptiness, so a message must not be empty.
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool DeflateSpool::Write(std::string_view bytes) {
  if (!ok()) return false;
  if (deflater_ == nullptr) return Fail("the spool has been read back");
  return deflater_->Write(bytes) || Fail("cannot write a temporary file");
}

bool DeflateSpool::SpliceInto(ZipArchive &zip) {
  if (!ok()) return false;
  if (deflater_ == nullptr) return Fail("the spool has been read back");
  // Emptying deflater_ makes later calls fail, while the local keeps the CRC and size readable.
  const std::unique_ptr<BlockDeflater> deflater = std::move(deflater_);
  FILE *file = file_->stream();
  // Finish comes before crc() and size(), which count only blocks already handed out.
  if (!deflater->Finish(BlockDeflater::End::kOpen) || std::fflush(file) != 0) {
    return Fail("cannot write a temporary file");
  }
  std::rewind(file);
  bool readFailed = false;
  const bool spliced =
      zip.WriteDeflated(deflater->crc(), deflater->size(),
                        [this, file, &readFailed](const BlockDeflater::Output &take) {
                          std::vector<char> buffer(kBufferBytes);
                          uint64_t copied = 0;
                          for (;;) {
                            const size_t count = std::fread(buffer.data(), 1, buffer.size(), file);
                            if (count > 0 && !take(std::string_view(buffer.data(), count)))
                              return false;
                            copied += count;
                            // A file of exactly 65536 bytes takes a second read, of 0 bytes, to
                            // end.
                            if (count < buffer.size()) break;
                          }
                          // All of it, or the entry would not inflate to what was written.
                          readFailed = std::ferror(file) != 0 || copied != fileBytes_;
                          return !readFailed;
                        });
  // A refusal by take leaves readFailed false, so ok() stays true and the failure counts as the
  // zip's.
  if (readFailed) return Fail("cannot read back a temporary file");
  return spliced;
}

}  // namespace wmhost
