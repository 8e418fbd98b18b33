/*
 * Writes output so that a regular destination is not touched before Commit. Create chooses one of
 * four ways by looking at what the path leads to, Write sends bytes to the one descriptor
 * whichever way it is, and Commit closes, renames or copies accordingly. The order is Create, any
 * number of Writes, one Commit. Dropping the object without a successful Commit abandons a
 * temporary file, but bytes already sent to standard output or a device cannot be taken back.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "temporary_files.h"

namespace wmtool {
namespace {

constexpr int kMaxLinkHops = 40;

// write may take fewer bytes than offered, so the rest is offered again: if 4 of 10 are taken, the
// next call gets the last 6. On false the callers read the reason from errno.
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

// "a/b/out" gives "a/b", "/out" gives "/" and "out" gives ".", so the result can always be joined
// with a slash and a name.
std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Follows links one at a time. A path that does not exist ends the chain like one that is no link,
// so a dangling link yields the file it would create. Two links that point at each other use up
// kMaxLinkHops and end in ELOOP.
std::string OutputDestination(const std::string &path, std::string &error) {
  std::string at = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    // The size of a link is normally the length of its text, but links under /proc report 0; the
    // additional 256 bytes leave room for those.
    std::vector<char> target(static_cast<size_t>(info.st_size) + 256);
    const ssize_t n = readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return at;
    const std::string next(target.data(), static_cast<size_t>(n));
    // A relative target counts from the link's own folder: /d/x linked to ../e/y continues at
    // /d/../e/y.
    at = next[0] == '/' ? next : FolderOf(at) + "/" + next;
  }
  error = std::strerror(ELOOP);
  return "";
}

// Device and inode identify the file, so hard links, symbolic links and different spellings of a
// path are recognised. An output that does not exist yet cannot be the input.
bool OutputIsInput(const std::string &output, const std::string &input) {
  if (output == "-") return false;
  struct stat out {
  }, in{};
  if (stat(output.c_str(), &out) != 0) return false;
  const int read = input == "-" ? fstat(STDIN_FILENO, &in) : stat(input.c_str(), &in);
  // Reading a device or a FIFO that is also written is no loss.
  return read == 0 && S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string &path, std::string &error) {
  std::unique_ptr<OutputFile> file(new OutputFile);
  if (path == "-") {
    file->fd_ = STDOUT_FILENO;
    return file;
  }
  // What the path leads to, as the system follows it (also through links
  // such as /dev/stdout that name no file).
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  // ENOENT also covers a dangling link, which is handled like a new file at the link's end.
  if (!exists && errno != ENOENT) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (exists && S_ISDIR(info.st_mode)) {
    error = "is a directory";
    return nullptr;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    // A device, FIFO or terminal takes the bytes as they come.  A FIFO
    // without a reader is an error, not a wait.
    file->kind_ = Kind::kDirect;
    file->fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file->fd_ < 0) {
      error = errno == ENXIO ? "a FIFO that no process reads" : std::strerror(errno);
      return nullptr;
    }
    // Non-blocking mode was wanted for the open alone. Left on, a full pipe would make write fail
    // with EAGAIN, which WriteAll treats as an error.
    fcntl(file->fd_, F_SETFL, fcntl(file->fd_, F_GETFL) & ~O_NONBLOCK);
    return file;
  }
  // A regular file, or none yet: the temporary goes beside the file the
  // links end at.
  file->destination_ = OutputDestination(path, error);
  if (file->destination_.empty()) return nullptr;
  file->kind_ = !exists             ? Kind::kReplace
                : info.st_nlink > 1 ? Kind::kRewriteInPlace
                                    : Kind::kReplace;
  // An existing file passes on its mode, set-id bits included. A new one gets what open would give
  // it: with a mask of 022, 0666 becomes 0644.
  const mode_t mode = exists ? info.st_mode & 07777 : 0666 & ~CreationMask();
  file->fd_ = CreateTemporaryFor(file->destination_, mode, file->temporary_, error);
  if (file->fd_ < 0) return nullptr;
  if (exists && (info.st_uid != geteuid() || info.st_gid != getegid()) &&
      fchown(file->fd_, info.st_uid, info.st_gid) != 0) {
    // Not allowed to give the file its owner: no set-id bits for the new one.
    fchmod(file->fd_, mode & ~(S_ISUID | S_ISGID));
  }
  return file;
}

// Standard output belongs to the process and stays open.
OutputFile::~OutputFile() {
  if (kind_ == Kind::kStandardOutput) return;
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty() && !committed_) RemoveTemporary(temporary_);
}

bool OutputFile::Write(std::string_view bytes, std::string &error) {
  if (WriteAll(fd_, bytes)) return true;
  error = std::strerror(errno);
  return false;
}

bool OutputFile::CopyIntoDestination(std::string &error) {
  const int out = open(destination_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  off_t at = 0;
  for (;;) {
    // Write has left the descriptor's position at the end, so the copy reads by explicit offset
    // from 0. The temporary's descriptor must therefore be readable as well as writable.
    const ssize_t n = pread(fd_, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 ||
        (n > 0 && !WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(n))))) {
      // The reason is taken before close, which may change errno.
      error = std::strerror(errno);
      close(out);
      return false;
    }
    if (n == 0) break;
    at += n;
  }
  // Some file systems report a failed write only at close, so its result counts as part of the
  // copy.
  if (close(out) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string &error) {
  switch (kind_) {
    case Kind::kStandardOutput: return true;
    case Kind::kDirect: {
      const int fd = fd_;
      // Cleared before the close, so that the destructor does not close the same number again when
      // it may already belong to another file.
      fd_ = -1;
      if (close(fd) != 0) {
        error = std::strerror(errno);
        return false;
      }
      return true;
    }
    case Kind::kReplace:
    case Kind::kRewriteInPlace: break;
  }
  committed_ = FinishTemporary(
      temporary_,
      [this](std::string &e) {
        if (kind_ == Kind::kRewriteInPlace) return CopyIntoDestination(e);
        // The close comes before the rename, so that a late write error leaves the old file in
        // place. In the rewriting case above, the descriptor stays open for the copy and is closed
        // by the destructor.
        if (close(fd_) != 0 || rename(temporary_.c_str(), destination_.c_str()) != 0) {
          e = std::strerror(errno);
          fd_ = -1;
          return false;
        }
        fd_ = -1;
        return true;
      },
      error);
  // The temporary is gone either way.
  temporary_.clear();
  return committed_;
}

bool WriteOutputFile(const std::string &path, std::string_view bytes, std::string &error) {
  const std::unique_ptr<OutputFile> file = OutputFile::Create(path, error);
  // Stops at the first failure, with that step's reason in error; the destructor then cleans up.
  return file && file->Write(bytes, error) && file->Commit(error);
}

}  // namespace wmtool
