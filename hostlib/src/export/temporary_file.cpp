#include "export/temporary_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace wmhost {

std::unique_ptr<TemporaryFile> TemporaryFile::Create(const std::string &directory,
                                                     std::string &error) {
  std::string dir = directory;
  if (dir.empty()) {
    const char *tmpdir = std::getenv("TMPDIR");
    dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  }
  std::string pattern = dir + "/wordmarc-export-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot make a temporary file in " + dir + ": " + std::strerror(errno);
    return nullptr;
  }
  unlink(name.data());
  FILE *stream = fdopen(fd, "w+b");
  if (stream == nullptr) {
    error = std::string("cannot open a temporary file: ") + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<TemporaryFile>(new TemporaryFile(stream));
}

TemporaryFile::~TemporaryFile() { std::fclose(stream_); }

}  // namespace wmhost
