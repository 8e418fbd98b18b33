// Bytes kept for later in a temporary file, deflated as a zip entry's are:
// written once, then spliced, still deflated, into the zip entry open.  The
// ODT exporter spools the document's body here while it learns the styles
// that content.xml must declare before the body; the body is compressed on
// the deflater's threads as it is written, and never inflated again.
#ifndef WORDMARC_HOST_EXPORT_DEFLATE_SPOOL_H
#define WORDMARC_HOST_EXPORT_DEFLATE_SPOOL_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "export/block_deflate.h"
#include "export/temporary_file.h"

namespace wmhost {

class ZipArchive;

class DeflateSpool {
 public:
  // The spool file goes in temporaryDirectory (see TemporaryFile::Create).
  explicit DeflateSpool(const std::string &temporaryDirectory);
  ~DeflateSpool();
  DeflateSpool(const DeflateSpool &) = delete;
  DeflateSpool &operator=(const DeflateSpool &) = delete;

  bool Write(std::string_view bytes);
  // Appends every byte written, in order, to the deflated entry zip has
  // open (ZipArchive::WriteDeflated).  The spool takes no more writes
  // afterwards.  On failure, ok() tells whether the spool or zip failed.
  bool SpliceInto(ZipArchive &zip);

  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }

 private:
  bool Fail(std::string message);

  std::unique_ptr<TemporaryFile> file_;
  std::unique_ptr<BlockDeflater> deflater_;  // until the splice
  uint64_t fileBytes_ = 0;                   // what the deflater has handed to the file
  std::string error_;
};

}  // namespace wmhost

#endif
