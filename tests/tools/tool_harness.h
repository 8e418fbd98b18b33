// Helpers of the tool tests: the module loaded once, documents written from
// source and decoded by it, and runs of the program itself.
#ifndef WORDMARC_TOOLS_TESTS_TOOL_HARNESS_H
#define WORDMARC_TOOLS_TESTS_TOOL_HARNESS_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "common/output_buffer.h"
#include "common/sink.h"
#include "conversion.h"
#include "convert/event_trace_sink.h"
#include "module/module.h"

namespace wmtool::testing {

using wmhost::Sink;

const Module &TheModule();

// The document the writer makes of source; the test fails if it cannot.
std::vector<uint8_t> Write(const std::string &source);

// How a decode drives the module: one chunk, or stopping at every break as
// `events --chunked` does.
struct SessionOptions {
  bool chunked = false;
};

// What a decode showed.
struct SessionResult {
  int32_t openResult = -1;
  int reads = 0;  // calls of VwStreamRead
  int paragraphs = 0;
  int pageBreaks = 0;
  int64_t charsPastEnd = 0;  // characters 0xFFFF
  std::string error;         // empty when the document was read to its end
  bool ok() const { return error.empty(); }
};

// source written, then decoded through the module into sink.
SessionResult Decode(const std::string &source, Sink &sink, SessionOptions options = {});
SessionResult DecodeBytes(std::vector<uint8_t> bytes, Sink &sink, SessionOptions options = {});

using wmhost::StringOutput;

// The event trace of a decode, kept in memory.
class TraceSink : public wmhost::EventTraceSink {
 public:
  TraceSink() : EventTraceSink(out_) {}
  const std::string &output() const { return out_.text; }

 private:
  StringOutput out_;
};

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
  int status = -1;  // the exit status; -1 when it did not exit by itself
  std::string out, err;
};
// Runs the program with args and stdin from a file; a run that takes longer
// than a minute is killed and fails the test.
ProgramRun RunProgram(const std::vector<std::string> &args,
                      const std::string &stdinPath = "/dev/null");

// The exit status of a child that could not become the program (or the
// other user); the program itself never exits with it.
inline constexpr int kCannotStart = 126;
// The other user cannot reach the program or the temporary folder (a folder on
// the way is private, as a clone under a private temporary folder is); the
// child says which on its standard error.
inline constexpr int kOtherUserCannotReach = 125;

struct ChildOptions {
  std::string stdinPath = "/dev/null";
  int stdoutFd = -1;                     // instead of a file (a terminal, say)
  int stderrFd = -1;                     // the same for standard error
  std::vector<std::string> environment;  // NAME=VALUE settings over the test's own
  bool asOtherUser = false;      // run by root: as the user nobody, to whom permissions apply
  size_t addressSpaceBytes = 0;  // RLIMIT_AS of the child; 0: the test's own
};

// RunProgram with the standard input, output and environment of options.
ProgramRun RunProgram(const std::vector<std::string> &args, const ChildOptions &options);

// The program started directly (fork and exec, no shell between), its
// standard output and error going to files.
class ChildProgram {
 public:
  explicit ChildProgram(const std::vector<std::string> &args, ChildOptions options = {});
  ~ChildProgram();  // kills it when it is still running
  ChildProgram(const ChildProgram &) = delete;
  ChildProgram &operator=(const ChildProgram &) = delete;

  pid_t pid() const { return pid_; }
  // Stops it with SIGSTOP; false when it had ended before.
  bool Stop();
  // Whether it has ended (without waiting).
  bool Ended();
  // Waits for its end, at most seconds; returns the wait status, or -1
  // after a timeout, when it is killed.
  int Wait(double seconds = 60);
  std::string out() const { return ReadFile(files_.File("out")); }
  std::string err() const { return ReadFile(files_.File("err")); }

 private:
  TempDir files_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The temporary files below folder that a process left, by their names.
std::vector<std::string> TemporariesOf(const std::string &folder, pid_t pid);
// Every temporary file of the program below folder.
std::vector<std::string> AllTemporaries(const std::string &folder);

}  // namespace wmtool::testing

#endif
