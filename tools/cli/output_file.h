// Output written whole or not at all: the bytes go to a temporary file in
// the target's directory, which is renamed over the target only when
// everything was written.  "-" is standard output, written as it comes.
#ifndef WORDMARC_TOOLS_OUTPUT_FILE_H
#define WORDMARC_TOOLS_OUTPUT_FILE_H

#include <memory>
#include <string>
#include <string_view>

namespace wmtool {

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
  OutputFile() = default;
  int fd_ = -1;
  std::string target_, temporary_;
  bool committed_ = false;
};

// Create, Write and Commit in one.
bool WriteOutputFile(const std::string &path, std::string_view bytes, std::string &error);

}  // namespace wmtool

#endif
