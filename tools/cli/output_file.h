// An output file of the program.  A regular file, or a path where nothing is
// yet, is written to a temporary file in the same folder, which is put in
// place only when everything was written: renamed over the destination,
// with the mode (and, where allowed, the owner) of the file it replaces; a
// file with several hard links is rewritten in place instead, so that every
// name of it sees the new content.  A symbolic link is followed: the file it
// leads to is written, the link stays.  Anything else (a device, a FIFO, a
// terminal) is written directly as the bytes come; "-" is standard output.
#ifndef WORDMARC_TOOLS_OUTPUT_FILE_H
#define WORDMARC_TOOLS_OUTPUT_FILE_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "batch/file_identity.h"

namespace wmtool {

using wmhost::FileIdentity;
using wmhost::IdentityOf;
using wmhost::IdentityOfDescriptor;

class OutputFile {
 public:
  // On failure returns null and sets error.
  static std::unique_ptr<OutputFile> Create(const std::string &path, std::string &error);
  // Removes the temporary file unless Commit succeeded.
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  bool Write(std::string_view bytes, std::string &error);
  // Puts the file in place.
  bool Commit(std::string &error);

 private:
  enum class Kind { kStandardOutput, kReplace, kRewriteInPlace, kDirect };
  OutputFile() = default;
  bool CopyIntoDestination(std::string &error);

  Kind kind_ = Kind::kStandardOutput;
  int fd_ = -1;
  std::string destination_, temporary_;
  bool committed_ = false;
};

// Create, Write and Commit in one.
bool WriteOutputFile(const std::string &path, std::string_view bytes, std::string &error);

// The file that writing to path would change: path itself, or the end of its
// chain of symbolic links.  Empty with error set for a loop of links.
std::string OutputDestination(const std::string &path, std::string &error);

// Whether writing to output would change the file that input names
// ("-": standard input), which must not be.
bool OutputIsInput(const std::string &output, const std::string &input);

}  // namespace wmtool

#endif
