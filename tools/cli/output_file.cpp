/*
 * Connects the tool to the host library's output writer. Opening and finishing go through the
 * register of temporaries, while writes go straight to the library's file. An output is created,
 * written and then committed; destroying it without a commit aborts it. Two helpers based on stat
 * choose permission bits and detect an output that is its own input.
 */
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "temporary_files.h"

namespace wmtool {

mode_t OutputModeFor(const std::string &input) {
  struct stat info {};
  if (input == "-" || stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0666;
  return info.st_mode & 0777;
}

bool OutputIsInput(const std::string &output, const std::string &input) {
  if (output == "-") return false;
  struct stat out {
  }, in{};
  if (stat(output.c_str(), &out) != 0) return false;
  const int read = input == "-" ? fstat(STDIN_FILENO, &in) : stat(input.c_str(), &in);
  // Reading a device or a FIFO that is also written is no loss.
  return read == 0 && S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string &path, std::string &error,
                                               const wmhost::OutputOptions &options) {
  std::unique_ptr<wmhost::OutputFile> file;
  const wmhost::Status status = OpenRegistered(path, options, file);
  if (!status.ok()) {
    error = status.message();
    return nullptr;
  }
  return std::unique_ptr<OutputFile>(new OutputFile(std::move(file)));
}

OutputFile::~OutputFile() {
  if (!finished_) FinishRegistered(*file_, false);
}

bool OutputFile::Write(std::string_view bytes, std::string &error) {
  const wmhost::Status status = file_->Write(bytes);
  if (!status.ok()) error = status.message();
  return status.ok();
}

bool OutputFile::Commit(std::string &error) {
  // Set before the attempt, because FinishRegistered forgets the temporary even when the commit
  // fails; the destructor must not finish it a second time.
  finished_ = true;
  const wmhost::Status status = FinishRegistered(*file_, true);
  if (!status.ok()) error = status.message();
  return status.ok();
}

}  // namespace wmtool
