// Which file a path or a descriptor stands for: device and inode, so that
// two names of one file (links, "./x" and "x") are recognised as one.
#ifndef WORDMARC_HOST_FILE_IDENTITY_H
#define WORDMARC_HOST_FILE_IDENTITY_H

#include <sys/stat.h>

#include <optional>
#include <string>

#include "output/output_file.h"

namespace wmhost {

// The output writer's own: one notion of "the same file" for the batch and
// the writer that protects its inputs.
using FileIdentity = FileId;

// The file at path, its symbolic links followed; nothing when there is none.
inline std::optional<FileIdentity> IdentityOf(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// The same for a regular file only: a device or a FIFO read is no file to keep.
inline std::optional<FileIdentity> RegularIdentityOf(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

inline std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace wmhost

#endif
