#include "export/temporary_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/output_file.h"

namespace wmhost {

std::unique_ptr<TemporaryFile> TemporaryFile::Create(const std::string &directory,
                                                     std::string &error) {
  // Closed on exec: a host that starts another program meanwhile does not
  // hand it the document's spooled content.
  const int fd = OpenSpoolFile(directory, error);
  if (fd < 0) return nullptr;
  FILE *stream = fdopen(fd, "w+be");
  if (stream == nullptr) {
    error = std::string("cannot open a temporary file: ") + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<TemporaryFile>(new TemporaryFile(stream));
}

TemporaryFile::~TemporaryFile() { std::fclose(stream_); }

}  // namespace wmhost
