// A zip archive written entry by entry through minizip.  The entry being
// written is streamed: its bytes are compressed as they come, in blocks on
// several threads (export/block_deflate.h), and minizip stores them raw.  minizip goes
// back to each entry's local header to fill in its size and checksum, so
// the archive is built in an unnamed temporary file and copied to the
// output once complete; memory stays bounded whatever the size.
//
// The archive is deterministic: every entry carries the same fixed time
// (1980-01-01 00:00, the earliest a zip can hold), no extra fields and no
// comments, and the entries stand in the order they were written.
#ifndef WORDMARC_HOST_EXPORT_ZIP_ARCHIVE_H
#define WORDMARC_HOST_EXPORT_ZIP_ARCHIVE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/sink.h"
#include "export/block_deflate.h"
#include "export/temporary_file.h"

namespace wmhost {

class ZipArchive {
 public:
  enum class Method { kStored, kDeflated };

  // The archive's temporary file goes in temporaryDirectory (see
  // TemporaryFile::Create).  Check ok() before use.
  explicit ZipArchive(const std::string &temporaryDirectory);
  ~ZipArchive();
  ZipArchive(const ZipArchive &) = delete;
  ZipArchive &operator=(const ZipArchive &) = delete;

  // Every call returns ok() afterwards; after a failure every call fails.
  bool BeginEntry(const char *name, Method method);
  bool Write(std::string_view bytes);
  // Appends to the deflated entry open bytes deflated elsewhere: raw
  // deflate blocks, none of them final, the last ending on a byte boundary
  // (what a BlockDeflater finished open makes), which copy hands to its
  // argument in order; they inflate to `size` bytes of CRC-32 `crc`.  What
  // was written before them ends on a byte boundary first.
  using DeflatedCopy = std::function<bool(const BlockDeflater::Output &take)>;
  bool WriteDeflated(uint32_t crc, uint64_t size, const DeflatedCopy &copy);
  bool EndEntry();
  // Ends the archive and copies it to output; the archive takes no more entries.
  bool CopyTo(ByteOutput &output);

  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }

 private:
  bool Fail(std::string message);
  bool WriteToZip(std::string_view bytes);
  std::unique_ptr<BlockDeflater> NewDeflater();
  // Counts a deflated part of the entry open into its CRC and size.
  void AddPart(uint32_t crc, uint64_t size);

  std::unique_ptr<TemporaryFile> file_;
  void *zip_ = nullptr;  // minizip's zipFile
  bool entryOpen_ = false;
  std::unique_ptr<BlockDeflater> deflater_;  // of the entry open, when deflated
  uint64_t entryBytes_ = 0;
  // Of the deflated parts of the entry open before its deflater's.
  uint32_t partsCrc_ = 0;
  uint64_t partsBytes_ = 0;
  std::string error_;
};

}  // namespace wmhost

#endif
