// The one writer of output files.  A regular file, or a path where nothing
// is yet, is written to a temporary beside it (made with O_EXCL, O_NOFOLLOW
// and O_CLOEXEC under an unpredictable name, relative to a descriptor of
// the folder) and renamed over it, relative to the same descriptor, only
// when everything was written and the file there is none of the files the
// output must never replace.  A new file gets the permission bits asked
// for, less the umask of that moment; a file it replaces keeps its mode
// (and, where allowed, its owner); a file with several hard links is
// rewritten in place, so that every name of it sees the new content.  A
// device, a FIFO or a terminal takes the bytes as they come; "-" is
// standard output.  Links on the way are followed as safe_path.h says.
#ifndef WORDMARC_HOST_OUTPUT_OUTPUT_FILE_H
#define WORDMARC_HOST_OUTPUT_OUTPUT_FILE_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "output/safe_path.h"

namespace wmhost {

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId &) const = default;
};

// Many files by identity, looked up in logarithmic time: a batch's inputs,
// made once and shared by all its outputs.
class FileIdSet {
 public:
  explicit FileIdSet(std::vector<FileId> files);
  bool Contains(const FileId &file) const;
  size_t size() const { return files_.size(); }

 private:
  std::vector<FileId> files_;  // sorted
};

struct OutputOptions {
  bool noFinalLink = false;  // a link at the output's own name fails it
  bool makeFolders = false;  // missing folders on the way are made
  bool sweep = false;        // stale temporaries in the folder are removed first
  // Not empty: the path is relative to this folder, and nothing below it
  // is followed, neither a folder nor the file.
  std::string below;
  mode_t newMode = 0666;                          // a new file's permission bits before the umask
  std::vector<FileId> protect;                    // files the output must never replace
  std::shared_ptr<const FileIdSet> protectedSet;  // more of them, shared; may be null
};

class OutputFile {
 public:
  enum class Kind { kStandardOutput, kReplace, kRewriteInPlace, kDirect };

  static Status Open(const std::string &path, const OutputOptions &options,
                     std::unique_ptr<OutputFile> &output);
  ~OutputFile();  // removes the temporary unless committed
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  Status Write(std::string_view bytes);
  void Protect(const FileId &file) { protect_.push_back(file); }
  // Messages say what went wrong, without the path.
  // Puts the file in place.
  Status Commit();
  // Removes the temporary; nothing more may be written.
  void Abort();

  Kind kind() const { return kind_; }
  bool existed() const { return existed_; }
  const FileId &existing() const { return existing_; }
  const FileId &folder() const { return folderId_; }
  int folderFd() const { return folder_.get(); }
  const std::string &name() const { return name_; }
  const std::string &temporaryName() const { return temporary_; }
  const std::string &path() const { return path_; }

 private:
  OutputFile() = default;
  Status CheckDestination(int fd) const;
  bool IsProtected(const FileId &file) const;
  Status CopyIntoDestination();
  static Status Fail(const std::string &reason) { return {WMH_ERR_OUTPUT, reason}; }

  Kind kind_ = Kind::kStandardOutput;
  std::string path_;
  UniqueFd folder_;
  FileId folderId_, existing_;
  bool existed_ = false;
  std::string name_, temporary_;
  int fd_ = -1;
  bool committed_ = false;
  std::vector<FileId> protect_;
  std::shared_ptr<const FileIdSet> protectedSet_;
};

// The umask in force now, read without changing it where the system allows.
mode_t CurrentUmask();

// An unnamed temporary file in folder (or $TMPDIR, or /tmp), private to
// the process and closed on exec; -1 with error set on failure.
int OpenSpoolFile(const std::string &folder, std::string &error);

}  // namespace wmhost

#endif
