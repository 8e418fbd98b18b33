/*
 * Writes an output so that an existing regular file stays untouched until the new content is
 * complete. Open resolves the folder, judges what stands at the name and chooses between standard
 * output, writing straight into a device or FIFO, a temporary renamed over the name, and a
 * temporary copied into a file with several hard links. Write sends bytes to the chosen
 * descriptor; Commit looks at the destination again and puts the temporary in place. If Commit
 * fails or never runs, the temporary is removed. Names are used relative to the open folder
 * descriptor, so moving the folder meanwhile does not redirect the output.
 */
#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/temporary_name.h"

namespace wmhost {
namespace {

constexpr int kNameTries = 100;

// write may take fewer bytes than offered, so the view moves on by the count and the loop goes
// round. An interrupted call is repeated.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

FileId IdOf(const struct stat &info) { return {info.st_dev, info.st_ino}; }

}  // namespace

mode_t CurrentUmask() {
  // Reading the mask with umask() means setting it, which threads share:
  // the kernel tells it without that since Linux 4.7.
  if (FILE *status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        found = true;
        break;
      }
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

int OpenSpoolFile(const std::string &folder, std::string &error) {
  std::string dir = folder;
  if (dir.empty()) {
    const char *tmpdir = std::getenv("TMPDIR");
    dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  }
  // With O_TMPFILE, O_EXCL means that the file can never be linked to a name; it vanishes when its
  // last descriptor closes.
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without unnamed files: a named one, removed at once.
  std::string name = dir + "/wordmarc-export-XXXXXX";
  // mkostemp replaces the X's inside name itself, so the unlink below removes the file actually
  // made.
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot make a temporary file in " + dir + ": " + std::strerror(errno);
    return -1;
  }
  unlink(name.c_str());
  return fd;
}

namespace {

// Sorting and searching must share this order. The device decides first, the inode only between
// files of one device.
bool Before(const FileId &a, const FileId &b) {
  return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

}  // namespace

FileIdSet::FileIdSet(std::vector<FileId> files) : files_(std::move(files)) {
  std::sort(files_.begin(), files_.end(), Before);
}

bool FileIdSet::Contains(const FileId &file) const {
  return std::binary_search(files_.begin(), files_.end(), file, Before);
}

// Compares device and inode, not paths, so an input is also recognised under another name or hard
// link.
bool OutputFile::IsProtected(const FileId &file) const {
  return std::find(protect_.begin(), protect_.end(), file) != protect_.end() ||
         (protectedSet_ && protectedSet_->Contains(file));
}

Status OutputFile::Open(const std::string &path, const OutputOptions &options,
                        std::unique_ptr<OutputFile> &output) {
  std::unique_ptr<OutputFile> file(new OutputFile);
  file->path_ = options.below.empty() ? path : options.below + "/" + path;
  file->protect_ = options.protect;
  file->protectedSet_ = options.protectedSet;
  if (path == "-" && options.below.empty()) {
    file->fd_ = STDOUT_FILENO;
    output = std::move(file);
    return Status::Ok();
  }
  ResolvedPath resolved;
  PathRules rules;
  rules.finalLink = !options.noFinalLink;
  rules.makeFolders = options.makeFolders;
  Status status;
  if (options.below.empty()) {
    status = ResolveOutputPath(AT_FDCWD, path, rules, resolved);
  } else {
    UniqueFd root;
    status = ResolveFolder(options.below, rules, root);
    if (status.ok()) {
      // The root folder was resolved under the default rule for links; only the path below it is
      // held to this stricter one.
      rules.followLinks = false;
      status = ResolveOutputPath(root.get(), path, rules, resolved);
    }
  }
  if (!status.ok()) return status;
  file->folder_ = std::move(resolved.folder);
  file->name_ = resolved.name;
  struct stat folderInfo {};
  if (fstat(file->folder_.get(), &folderInfo) != 0) return file->Fail(std::strerror(errno));
  file->folderId_ = IdOf(folderInfo);

  struct stat info {};
  // Unless the resolver went through a link, the name itself is examined, so that a link there is
  // refused below and not judged by its target.
  const int lookFlags = resolved.throughLink ? 0 : AT_SYMLINK_NOFOLLOW;
  file->existed_ = fstatat(file->folder_.get(), file->name_.c_str(), &info, lookFlags) == 0;
  // ENOENT just means that nothing stands there yet. With any other error it is unknown what would
  // be replaced.
  if (!file->existed_ && errno != ENOENT) return file->Fail(std::strerror(errno));
  if (file->existed_) file->existing_ = IdOf(info);
  if (file->existed_ && S_ISDIR(info.st_mode)) return file->Fail("is a directory");
  if (file->existed_ && S_ISLNK(info.st_mode)) return file->Fail("is a symbolic link");
  if (file->existed_ && file->IsProtected(file->existing_)) {
    return file->Fail("would replace an input");
  }
  if (file->existed_ && !S_ISREG(info.st_mode)) {
    // A device, FIFO or terminal takes the bytes as they come.  A FIFO
    // without a reader is an error, not a wait.
    file->kind_ = Kind::kDirect;
    file->fd_ = openat(
        file->folder_.get(), file->name_.c_str(),
        O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (resolved.throughLink ? 0 : O_NOFOLLOW));
    if (file->fd_ < 0) {
      return file->Fail(errno == ENXIO ? "a FIFO that no process reads" : std::strerror(errno));
    }
    // O_NONBLOCK was wanted for the opening only. Left on, writes would fail with EAGAIN whenever
    // the reader is slow.
    fcntl(file->fd_, F_SETFL, fcntl(file->fd_, F_GETFL) & ~O_NONBLOCK);
    output = std::move(file);
    return Status::Ok();
  }
  // A rename would part this name from the file's other hard links, so with a link count of two or
  // more the content is rewritten in the same inode.
  file->kind_ = file->existed_ && info.st_nlink > 1 ? Kind::kRewriteInPlace : Kind::kReplace;
  // An existing file hands on its own mode. A new one with newMode 0666 under umask 022 gets 0644.
  const mode_t mode =
      file->existed_ ? info.st_mode & 07777 : options.newMode & 0777 & ~CurrentUmask();
  if (options.sweep) SweepStaleTemporaries(file->folder_.get());
  // O_EXCL refuses a name already taken, and only that error is worth trying another name.
  for (int attempt = 0; attempt < kNameTries && file->fd_ < 0; ++attempt) {
    file->temporary_ = NewTemporaryName(file->name_);
    file->fd_ = openat(file->folder_.get(), file->temporary_.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file->fd_ < 0 && errno != EEXIST) break;
  }
  if (file->fd_ < 0) {
    const int error = errno;
    // The last name tried was not created here and may be someone else's file, so it is forgotten
    // before Abort could unlink it. errno is saved first, as later calls may change it.
    file->temporary_.clear();
    return file->Fail(std::string("cannot make a temporary file beside it: ") +
                      std::strerror(error));
  }
  // The file was created with 0600 at most. fchmod is not subject to the umask, so the mode worked
  // out above applies as it is.
  fchmod(file->fd_, mode);
  if (file->existed_ && (info.st_uid != geteuid() || info.st_gid != getegid()) &&
      fchown(file->fd_, info.st_uid, info.st_gid) != 0) {
    // Not allowed to give the file its owner: no set-id bits for the new one.
    fchmod(file->fd_, mode & ~(S_ISUID | S_ISGID));
  }
  output = std::move(file);
  return Status::Ok();
}

OutputFile::~OutputFile() { Abort(); }

// Harmless after Commit, which leaves neither a descriptor nor a temporary name behind. Standard
// output belongs to the process and is not closed.
void OutputFile::Abort() {
  if (kind_ == Kind::kStandardOutput) return;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty() && !committed_) unlinkat(folder_.get(), temporary_.c_str(), 0);
  temporary_.clear();
}

Status OutputFile::Write(std::string_view bytes) {
  if (fd_ < 0) return Fail("already closed");
  if (WriteAll(fd_, bytes)) return Status::Ok();
  return Fail(std::strerror(errno));
}

// What stands at the output's name now, looked at through a descriptor of
// it: never a link, never one of the protected files.
Status OutputFile::CheckDestination(int fd) const {
  struct stat info {};
  if (fstat(fd, &info) != 0) return Fail(std::strerror(errno));
  if (S_ISLNK(info.st_mode)) return Fail("became a symbolic link while it was written");
  if (IsProtected(IdOf(info))) {
    return Fail("would replace an input");
  }
  return Status::Ok();
}

// Copies the finished temporary into the existing file, so that its other hard links show the new
// content too. All checks are made on the opened descriptor and come before ftruncate, since the
// old content cannot be brought back after it.
Status OutputFile::CopyIntoDestination() {
  const int out =
      openat(folder_.get(), name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (out < 0)
    return Fail(errno == ELOOP ? "became a symbolic link while it was written"
                               : std::strerror(errno));
  UniqueFd closer(out);
  struct stat info {};
  if (Status checked = CheckDestination(out); !checked.ok()) return checked;
  if (fstat(out, &info) != 0 || !S_ISREG(info.st_mode)) return Fail("is no longer a regular file");
  if (ftruncate(out, 0) != 0) return Fail(std::strerror(errno));
  std::vector<char> buffer(1 << 16);
  off_t at = 0;
  for (;;) {
    // Writing left the file offset of fd_ at its end; pread with its own offset reads from the
    // start regardless.
    const ssize_t n = pread(fd_, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 ||
        (n > 0 && !WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(n))))) {
      return Fail(std::strerror(errno));
    }
    if (n == 0) break;
    at += n;
  }
  // Some write errors are reported only by close, so its result counts. Release keeps closer from
  // closing the same descriptor again.
  if (close(closer.Release()) != 0) return Fail(std::strerror(errno));
  return Status::Ok();
}

Status OutputFile::Commit() {
  switch (kind_) {
    case Kind::kStandardOutput: return Status::Ok();
    case Kind::kDirect: {
      const int fd = fd_;
      // Cleared before closing, so that Abort cannot close a number that may have been given out
      // again.
      fd_ = -1;
      committed_ = true;
      if (close(fd) != 0) return Fail(std::strerror(errno));
      return Status::Ok();
    }
    case Kind::kReplace:
    case Kind::kRewriteInPlace: break;
  }
  if (fd_ < 0) return Fail("already closed");
  Status status;
  if (kind_ == Kind::kRewriteInPlace) {
    status = CopyIntoDestination();
  } else {
    // O_PATH needs no permission to read or write the file, and with O_NOFOLLOW it opens a link
    // itself, which is how CheckDestination can see one. A name that is missing by now is fine.
    const UniqueFd there(openat(folder_.get(), name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (there) {
      status = CheckDestination(there.get());
    } else if (errno != ENOENT) {
      status = Fail(std::strerror(errno));
    }
    // Closed before the rename, so that an error reported only here leaves the old file in place.
    if (status.ok() && close(fd_) != 0) status = Fail(std::strerror(errno));
    fd_ = -1;
    if (status.ok() &&
        renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0) {
      status = Fail(std::strerror(errno));
    }
    // After the rename the temporary name no longer belongs to this output, so the cleanup below
    // must not unlink it.
    if (status.ok()) temporary_.clear();
  }
  // The temporary goes, whatever happened.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlinkat(folder_.get(), temporary_.c_str(), 0);
  temporary_.clear();
  committed_ = status.ok();
  return status;
}

}  // namespace wmhost
