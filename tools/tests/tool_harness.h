// Helpers of the tool tests: the module loaded once, documents written from
// source and decoded by it, and runs of the program itself.
#ifndef WORDMARC_TOOLS_TESTS_TOOL_HARNESS_H
#define WORDMARC_TOOLS_TESTS_TOOL_HARNESS_H

#include <string>
#include <vector>

#include "conversion.h"
#include "module_loader.h"
#include "sink.h"

namespace wmtool::testing {

const Module &TheModule();

// The document the writer makes of source; the test fails if it cannot.
std::vector<uint8_t> Write(const std::string &source);

// source written, then decoded through the module into sink.
SessionResult Decode(const std::string &source, Sink &sink, SessionOptions options = {});
SessionResult DecodeBytes(std::vector<uint8_t> bytes, Sink &sink, SessionOptions options = {});

std::string Text(const std::string &source, bool expandTabs = false,
                 const char *charset = "latin1");
std::string Events(const std::string &source, SessionOptions options = {});

// A directory of its own under the system's temporary directory, removed
// at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string &path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }
  void Put(const std::string &name, const std::string &bytes) const;
  void Put(const std::string &name, const std::vector<uint8_t> &bytes) const;
  std::vector<std::string> List() const;  // every file below, relative, sorted

 private:
  std::string path_;
};

std::string ReadFile(const std::string &path);
bool Exists(const std::string &path);

struct ProgramRun {
  int status = -1;
  std::string out, err;
};
// Runs the program with args (each quoted for the shell) and stdin from a file.
ProgramRun RunProgram(const std::vector<std::string> &args,
                      const std::string &stdinPath = "/dev/null");

}  // namespace wmtool::testing

#endif
