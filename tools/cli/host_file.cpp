/*
 * Gives the module a readable file through a table of callbacks, over either an open descriptor or
 * bytes in memory. Open and FromBytes build the object, and a non-negative fd_ is what later sends
 * Read and ByteAt to pread instead of the byte vector. Read and the seek and tell callbacks share
 * position_, while ByteAt uses its own window and never moves it. Descriptor reads name their
 * offset explicitly, so the two do not disturb each other.
 */
#include "host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

namespace wmtool {
namespace {

constexpr int32_t kFromStart = 0;
constexpr int32_t kFromEnd = 2;

// Appends to what out already holds, and works for a string as well as a byte vector. On failure
// errno is still that of the read, which the callers turn into a message.
template <typename Bytes>
bool ReadAll(int fd, Bytes &out) {
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
}

const char *NotRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "not a regular file: a FIFO";
  if (S_ISCHR(mode)) return "not a regular file: a character device";
  if (S_ISBLK(mode)) return "not a regular file: a block device";
  if (S_ISSOCK(mode)) return "not a regular file: a socket";
  return "not a regular file";
}

}  // namespace

int OpenRegularFile(const std::string &path, std::string &error) {
  // Looked at before it is opened: opening a FIFO or a device can wait for
  // ever, or do something to the device.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = NotRegular(info.st_mode);
    return -1;
  }
  // Non-blocking, should it have been swapped for a FIFO in between.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  // Checked again on the descriptor itself, because the path may lead to another file than the one
  // stat saw.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = NotRegular(info.st_mode);
    close(fd);
    return -1;
  }
  // The flag was wanted for the open alone; the descriptor is handed on in blocking mode.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool ReadWholeFile(const std::string &path, std::string &bytes, std::string &error) {
  const int fd = path == "-" ? STDIN_FILENO : OpenRegularFile(path, error);
  if (fd < 0) return false;
  const bool read = ReadAll(fd, bytes);
  // Taken before close, which may change errno.
  if (!read) error = std::strerror(errno);
  if (fd != STDIN_FILENO) close(fd);
  return read;
}

// Fills the slot table for both kinds of file. The size is read before the move, which leaves the
// argument without its contents.
std::unique_ptr<DocumentFile> DocumentFile::FromBytes(std::vector<uint8_t> bytes) {
  std::unique_ptr<DocumentFile> file(new DocumentFile);
  file->size_ = static_cast<int64_t>(bytes.size());
  file->bytes_ = std::move(bytes);
  file->slots_.read = Read;
  file->slots_.seek = Seek;
  file->slots_.tell = Tell;
  file->slots_.query = Query;
  file->slots_.seek64 = Seek64;
  file->slots_.tell64 = Tell64;
  return file;
}

std::unique_ptr<DocumentFile> DocumentFile::Open(const std::string &path, std::string &error) {
  if (path == "-") {
    std::vector<uint8_t> bytes;
    if (!ReadAll(STDIN_FILENO, bytes)) {
      error = std::string("cannot read standard input: ") + std::strerror(errno);
      return nullptr;
    }
    return FromBytes(std::move(bytes));
  }
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return nullptr;
  struct stat info {};
  fstat(fd, &info);
  // An empty in-memory file supplies the filled slots; setting fd_ then makes it a descriptor file
  // and gives it ownership, so the destructor closes it. Standard input never gets into fd_ and
  // stays open.
  std::unique_ptr<DocumentFile> file = FromBytes({});
  file->fd_ = fd;
  file->size_ = info.st_size;
  return file;
}

DocumentFile::~DocumentFile() {
  if (fd_ >= 0) close(fd_);
}

int DocumentFile::ByteAt(int64_t offset) const {
  if (offset < 0 || offset >= size_) return -1;
  if (fd_ < 0) return bytes_[static_cast<size_t>(offset)];
  if (offset < windowStart_ || offset >= windowStart_ + static_cast<int64_t>(window_.size())) {
    constexpr int64_t kWindow = 4096;
    // Centres the window on the offset, as callers look both ways: offset 10000 loads bytes 7952
    // to 12047, and offset 100 loads from 0.
    windowStart_ = std::max<int64_t>(0, offset - kWindow / 2);
    window_.resize(kWindow);
    const ssize_t n = pread(fd_, window_.data(), window_.size(), windowStart_);
    window_.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // A failed or short read may leave the wanted byte outside the window, which then counts as
    // outside the file.
    if (offset >= windowStart_ + static_cast<int64_t>(window_.size())) return -1;
  }
  return window_[static_cast<size_t>(offset - windowStart_)];
}

int32_t DocumentFile::Read(HostFile *f, void *buffer, uint32_t wanted, uint32_t *count) {
  DocumentFile *self = Of(f);
  *count = 0;
  if (self->position_ >= self->size_) return 0;
  const int64_t left = self->size_ - self->position_;
  // Clips the request to what is left: with size 100 and position 90, a request for 64 gives 10.
  // The cast cannot lose bits, since left is then below a 32-bit value.
  const uint32_t n = left < wanted ? static_cast<uint32_t>(left) : wanted;
  if (self->fd_ < 0) {
    std::memcpy(buffer, self->bytes_.data() + self->position_, n);
  } else {
    uint32_t done = 0;
    while (done < n) {
      const ssize_t got =
          pread(self->fd_, static_cast<uint8_t *>(buffer) + done, n - done, self->position_ + done);
      if (got < 0 && errno == EINTR) continue;
      // The position has not moved and the count is still 0, so a failed read leaves no trace in
      // either.
      if (got < 0) return -1;
      if (got == 0) break;  // the file shrank under us: what was read stands
      done += static_cast<uint32_t>(got);
    }
    self->position_ += done;
    *count = done;
    return 0;
  }
  self->position_ += n;
  *count = n;
  return 0;
}

// A target past the end is accepted, and Read then returns 0 bytes; a negative one is refused and
// leaves the position unchanged. From the end of a 100-byte file, offset -10 gives 90.
bool DocumentFile::MoveTo(int32_t whence, int64_t offset) {
  const int64_t target = whence == kFromEnd ? size_ + offset : offset;
  if (whence != kFromStart && whence != kFromEnd) return false;
  if (target < 0) return false;
  position_ = target;
  return true;
}

int32_t DocumentFile::Seek(HostFile *f, int32_t whence, int32_t offset) {
  return Of(f)->MoveTo(whence, offset) ? 0 : -1;
}

int32_t DocumentFile::Tell(HostFile *f, int32_t *position) {
  *position = static_cast<int32_t>(Of(f)->position_);
  return 0;
}

int32_t DocumentFile::Query(HostFile *, int32_t code, intptr_t) {
  // Offer the 64-bit positioning pair; nothing else is asked of us.
  return code == WM_HOSTFILE_QUERY_64BIT ? 0 : -1;
}

int32_t DocumentFile::Seek64(HostFile *f, int32_t whence, int64_t offset) {
  return Of(f)->MoveTo(whence, offset) ? 0 : -1;
}

int32_t DocumentFile::Tell64(HostFile *f, int64_t *position) {
  *position = Of(f)->position_;
  return 0;
}

static_assert(std::is_standard_layout_v<HostFile>);

}  // namespace wmtool
