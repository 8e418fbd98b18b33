// Reaching an output's folder without being led astray by another user's
// symbolic link.  Every level of a path is opened relative to the one
// before it with O_NOFOLLOW; a link met on the way is followed only when
// nobody but the caller could have made it: the link is the caller's own,
// or its owner also owns the folder that holds it and nobody else may
// write in that folder.  That refuses a link in a sticky shared folder
// such as /tmp or in a folder a group can write, whatever the kernel's
// fs.protected_symlinks says.
#ifndef WORDMARC_HOST_OUTPUT_SAFE_PATH_H
#define WORDMARC_HOST_OUTPUT_SAFE_PATH_H

#include <sys/stat.h>

#include <string>

#include "common/status.h"

namespace wmhost {

// A descriptor that closes itself.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd &&other) noexcept : fd_(other.Release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept;
  ~UniqueFd();
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct PathRules {
  bool followLinks = true;   // false: any link on the way is an error
  bool finalLink = true;     // false: a link at the last name is an error
  bool makeFolders = false;  // make missing folders on the way (mode 0777 less the umask)
};

struct ResolvedPath {
  UniqueFd folder;   // the folder the last name is in (O_PATH)
  std::string name;  // the last name: no link, or one to follow (throughLink)
  // The last name is a trusted link to something that is not a regular
  // file nor a folder (a device, a FIFO, /dev/stdout): open it following it.
  bool throughLink = false;
};

// Whether a link with owner linkOwner in a folder described by folder may be followed.
bool LinkIsTrusted(const struct stat &link, const struct stat &folder);

// Resolves path (relative to start, a folder descriptor or AT_FDCWD) to the
// folder and name of the file that writing it would change.
Status ResolveOutputPath(int start, const std::string &path, const PathRules &rules,
                         ResolvedPath &resolved);

// Resolves a path that must be a folder (following trusted links, making
// it when asked); returns its descriptor (O_PATH).
Status ResolveFolder(const std::string &path, const PathRules &rules, UniqueFd &folder);

}  // namespace wmhost

#endif
