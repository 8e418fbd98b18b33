// Bytes kept for later in a compressed temporary file: written once,
// replayed once.  The ODT exporter spools the document's body here while it
// learns the styles that content.xml must declare before the body.
#ifndef WORDMARC_HOST_EXPORT_DEFLATE_SPOOL_H
#define WORDMARC_HOST_EXPORT_DEFLATE_SPOOL_H

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "export/block_deflate.h"
#include "export/temporary_file.h"

namespace wmhost {

class DeflateSpool {
 public:
  // The spool file goes in temporaryDirectory (see TemporaryFile::Create).
  explicit DeflateSpool(const std::string &temporaryDirectory);
  ~DeflateSpool();
  DeflateSpool(const DeflateSpool &) = delete;
  DeflateSpool &operator=(const DeflateSpool &) = delete;

  bool Write(std::string_view bytes);
  // Hands every byte written, in order and in pieces, to take; stops when
  // take returns false.  The spool takes no more writes afterwards.
  bool Replay(const std::function<bool(std::string_view)> &take);

  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }

 private:
  bool Fail(std::string message);

  std::unique_ptr<TemporaryFile> file_;
  std::unique_ptr<BlockDeflater> deflater_;  // until the replay
  std::string error_;
};

}  // namespace wmhost

#endif
