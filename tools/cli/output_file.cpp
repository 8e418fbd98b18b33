#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

mode_t CreationMask() {
  // Reading the mask means setting it, which threads share: read it once.
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::string &path, std::string &error) {
  std::unique_ptr<OutputFile> file(new OutputFile);
  if (path == "-") {
    file->fd_ = STDOUT_FILENO;
    return file;
  }
  file->target_ = path;
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  file->fd_ = mkstemp(name.data());
  if (file->fd_ < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  file->temporary_ = name.data();
  // mkstemp makes the file private; an output file gets the usual mode.
  fchmod(file->fd_, 0666 & ~CreationMask());
  return file;
}

OutputFile::~OutputFile() {
  if (temporary_.empty()) return;
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(temporary_.c_str());
}

bool OutputFile::Write(std::string_view bytes, std::string &error) {
  if (WriteAll(fd_, bytes)) return true;
  error = std::strerror(errno);
  return false;
}

bool OutputFile::Commit(std::string &error) {
  if (temporary_.empty()) return true;
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 || rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  committed_ = true;
  return true;
}

bool WriteOutputFile(const std::string &path, std::string_view bytes, std::string &error) {
  const std::unique_ptr<OutputFile> file = OutputFile::Create(path, error);
  return file && file->Write(bytes, error) && file->Commit(error);
}

}  // namespace wmtool
