// An output file of the program, written through the host library's output
// writer (output/output_file.h there): a temporary beside the destination,
// put in place only when everything was written.  A symbolic link on the
// way is followed only when nobody but the user could have made it; see
// docs/output-files.md.
#ifndef WORDMARC_TOOLS_OUTPUT_FILE_H
#define WORDMARC_TOOLS_OUTPUT_FILE_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "batch/file_identity.h"
#include "output/output_file.h"

namespace wmtool {

using wmhost::FileIdentity;
using wmhost::IdentityOf;
using wmhost::IdentityOfDescriptor;
using wmhost::RegularIdentityOf;

class OutputFile {
 public:
  // On failure returns null and sets error (which names the path).
  static std::unique_ptr<OutputFile> Create(const std::string &path, std::string &error,
                                            const wmhost::OutputOptions &options = {});
  // One opened through the register of temporaries (temporary_files.h).
  static std::unique_ptr<OutputFile> Adopt(std::unique_ptr<wmhost::OutputFile> file) {
    return std::unique_ptr<OutputFile>(new OutputFile(std::move(file)));
  }
  // Removes the temporary file unless Commit succeeded.
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  bool Write(std::string_view bytes, std::string &error);
  // Puts the file in place.
  bool Commit(std::string &error);
  void Protect(const FileIdentity &file) { file_->Protect({file.device, file.inode}); }
  wmhost::OutputFile &file() { return *file_; }

 private:
  explicit OutputFile(std::unique_ptr<wmhost::OutputFile> file) : file_(std::move(file)) {}
  std::unique_ptr<wmhost::OutputFile> file_;
  bool finished_ = false;
};

// The permission bits a new output made from input gets before the umask:
// the input's own, as cp gives them; 0666 for standard input.
mode_t OutputModeFor(const std::string &input);

// Whether writing to output would change the file that input names
// ("-": standard input), which must not be.
bool OutputIsInput(const std::string &output, const std::string &input);

}  // namespace wmtool

#endif
