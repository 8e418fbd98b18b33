#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace wmtool {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool WriteOutputFile(const std::string &path, std::string_view bytes, std::string &error) {
  if (path == "-") {
    if (WriteAll(STDOUT_FILENO, bytes)) return true;
    error = std::string("cannot write standard output: ") + std::strerror(errno);
    return false;
  }
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; an output file gets the usual mode.
  // The mask is read once: reading it means setting it, which threads share.
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  fchmod(fd, 0666 & ~mask);
  const bool written = WriteAll(fd, bytes);
  const int writeErrno = errno;
  if (close(fd) != 0 || !written) {
    error = std::strerror(written ? errno : writeErrno);
    unlink(name.data());
    return false;
  }
  if (rename(name.data(), path.c_str()) != 0) {
    error = std::strerror(errno);
    unlink(name.data());
    return false;
  }
  return true;
}

}  // namespace wmtool
