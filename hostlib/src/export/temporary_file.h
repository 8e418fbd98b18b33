// An unnamed temporary file: removed from its directory as soon as it is
// made, so nothing is left behind whatever becomes of the process.  The
// exporters keep on disk what would otherwise grow with the document.
#ifndef WORDMARC_HOST_EXPORT_TEMPORARY_FILE_H
#define WORDMARC_HOST_EXPORT_TEMPORARY_FILE_H

#include <cstdio>
#include <memory>
#include <string>

namespace wmhost {

class TemporaryFile {
 public:
  // A file in directory, or in $TMPDIR, or in /tmp when directory is empty;
  // null with a message in error when none can be made.
  static std::unique_ptr<TemporaryFile> Create(const std::string &directory, std::string &error);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;

  FILE *stream() const { return stream_; }

 private:
  explicit TemporaryFile(FILE *stream) : stream_(stream) {}
  FILE *stream_;
};

}  // namespace wmhost

#endif
