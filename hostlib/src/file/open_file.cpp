/*
 * Opens a path, a descriptor or a caller's stream as the File kind that suits it. What can be
 * positioned is read in place: a regular file becomes a DescriptorFile and a stream with a seek
 * callback a StreamFile. Other sources are read to their end into a MemoryFile, up to readLimit.
 * Paths other than "-" pass through OpenRegularFile first, so FIFOs and devices are refused by
 * path but accepted as descriptors.
 */
#include "file/open_file.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "file/descriptor_file.h"
#include "file/memory_file.h"
#include "file/stream_file.h"

namespace wmhost {
namespace {

// Reads fd to its end; false with errno set when a read failed, EFBIG when
// there is more than limit bytes to read.
template <typename Bytes>
bool ReadAll(int fd, Bytes &out, uint64_t limit) {
  // The limit is tested before each read, so exactly limit bytes pass: with a limit of 100000,
  // reads of 65536 and 34464 are followed by one that finds the end. Up to one chunk beyond the
  // limit may be held before EFBIG is set.
  uint8_t chunk[65536];
  for (;;) {
    if (out.size() > limit) {
      errno = EFBIG;
      return false;
    }
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      // A signal interrupted the read before any byte arrived, so it is simply repeated.
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // A descriptor left non-blocking by its owner: wait for it as a
        // blocking read would.
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(fd, &ready);
        select(fd + 1, &ready, nullptr, nullptr, nullptr);
        continue;
      }
      return false;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
}

// Why a read whole into memory failed.
std::string ReadFailure(uint64_t limit) {
  // Works from errno, so it must be called before close or anything else that may change it. The
  // limit is shown in whole MiB: 67108864 gives 64.
  if (errno != EFBIG) return std::strerror(errno);
  return "more than the read limit of " + std::to_string(limit >> 20) +
         " MiB (a larger limit can be set)";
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

// With takeOwnership the descriptor is used up whatever the outcome: closed on each failure,
// closed after being read whole, or handed to the DescriptorFile.
Status OpenDescriptor(int fd, bool takeOwnership, std::string name, std::unique_ptr<File> &file,
                      uint64_t readLimit) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    // Copied before close, which may set errno itself.
    const std::string reason = std::strerror(errno);
    if (takeOwnership) close(fd);
    return {WMH_ERR_FILE, reason};
  }
  if (S_ISDIR(info.st_mode)) {
    if (takeOwnership) close(fd);
    return {WMH_ERR_FILE, NotRegular(info.st_mode)};
  }
  if (S_ISREG(info.st_mode)) {
    file = std::make_unique<DescriptorFile>(fd, takeOwnership, info.st_size, std::move(name));
    return Status::Ok();
  }
  std::vector<uint8_t> bytes;
  const bool read = ReadAll(fd, bytes, readLimit);
  const std::string reason = read ? "" : ReadFailure(readLimit);
  if (takeOwnership) close(fd);
  if (!read) return {WMH_ERR_FILE, reason};
  file = MemoryFile::Own(std::move(bytes), std::move(name));
  return Status::Ok();
}

Status OpenRegularFile(const std::string &path, int &fd) {
  fd = -1;
  // Looked at before it is opened: opening a FIFO or a device can wait for
  // ever, or do something to the device.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {WMH_ERR_FILE, std::strerror(errno)};
  if (!S_ISREG(info.st_mode)) return {WMH_ERR_FILE, NotRegular(info.st_mode)};
  // Non-blocking, should it have been swapped for a FIFO in between.
  const int opened = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (opened < 0) return {WMH_ERR_FILE, std::strerror(errno)};
  // Checked again on the descriptor, because the path may name something else by now; this answer
  // holds for the file actually opened.
  if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(opened);
    return {WMH_ERR_FILE, NotRegular(info.st_mode)};
  }
  // The flag was needed only for the open, so reads through the descriptor go back to blocking.
  fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  fd = opened;
  return Status::Ok();
}

Status ReadWholeFile(const std::string &path, std::string &bytes, uint64_t readLimit) {
  // The path "-" keeps standard input, which is read from where it stands and left open at the
  // end.
  int fd = STDIN_FILENO;
  if (path != "-") {
    const Status opened = OpenRegularFile(path, fd);
    if (!opened.ok()) return opened;
  }
  const bool read = ReadAll(fd, bytes, readLimit);
  const std::string reason = read ? "" : ReadFailure(readLimit);
  if (fd != STDIN_FILENO) close(fd);
  return read ? Status::Ok() : Status{WMH_ERR_FILE, reason};
}

Status OpenPath(const std::string &path, std::unique_ptr<File> &file, uint64_t readLimit) {
  // Standard input is held in memory even when it is redirected from a regular file.
  if (path == "-") {
    std::vector<uint8_t> bytes;
    if (!ReadAll(STDIN_FILENO, bytes, readLimit)) {
      return {WMH_ERR_FILE, "cannot read standard input: " + ReadFailure(readLimit)};
    }
    file = MemoryFile::Own(std::move(bytes), "standard input");
    return Status::Ok();
  }
  int fd = -1;
  const Status opened = OpenRegularFile(path, fd);
  if (!opened.ok()) return opened;
  // Ownership goes along with the descriptor, so nothing is left to close here if this fails.
  return OpenDescriptor(fd, true, path, file, readLimit);
}

Status OpenStream(const wmh_stream &stream, std::unique_ptr<File> &file, uint64_t readLimit) {
  if (stream.read == nullptr) return {WMH_ERR_ARGUMENT, "a stream needs a read callback"};
  if (stream.seek != nullptr) {
    file = std::make_unique<StreamFile>(stream, "stream");
  } else {
    // The module rewinds after its open: a stream that cannot move is read whole.
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
      const int64_t got = stream.read(stream.context, chunk, sizeof chunk);
      // A callback reporting more than the chunk can hold is treated as failed, since inserting
      // that many would read past the chunk.
      if (got < 0 || got > static_cast<int64_t>(sizeof chunk)) {
        if (stream.close != nullptr) stream.close(stream.context);
        return {WMH_ERR_FILE, "the stream's read failed"};
      }
      if (got == 0) break;
      bytes.insert(bytes.end(), chunk, chunk + got);
      if (bytes.size() > readLimit) {
        if (stream.close != nullptr) stream.close(stream.context);
        // No system call failed here; errno is set so that ReadFailure words this as the limit
        // being passed.
        errno = EFBIG;
        return {WMH_ERR_FILE, "the stream holds " + ReadFailure(readLimit)};
      }
    }
    file = MemoryFile::Own(std::move(bytes), "stream");
  }
  // Registered only once a file exists, which is why the failures above call close themselves. A
  // stream read whole is also closed only when its MemoryFile is destroyed. A stream refused for
  // lacking a read callback is not closed.
  if (stream.close != nullptr) {
    file->OnClose([close = stream.close, context = stream.context] { close(context); });
  }
  return Status::Ok();
}

}  // namespace wmhost
