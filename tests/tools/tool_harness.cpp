/*
 * Supports the tool tests in two ways: it decodes documents in this process and runs the program
 * as a child process. For the first, source text goes through the writer to bytes, then through a
 * session on the shared module into a sink, and the callers get the counts, the text or the event
 * trace. For the second, a child is forked with its output going to files in a folder of its own,
 * polled until it ends or a time limit passes, and its files are read back. A child's end can be
 * collected from the system just once, so whichever method sees it first stores it for the others.
 */
#include "tool_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "convert/balance.h"
#include "convert/text_sink.h"
#include "document_writer.h"
#include "driver/session.h"

namespace wmtool::testing {
namespace fs = std::filesystem;

const Module &TheModule() {
  // The initialiser runs on the first call and its result is kept until the test process exits, so
  // the tests of one process share a single load.
  static const std::unique_ptr<Module> module = [] {
    std::unique_ptr<Module> m;
    const wmhost::Status status = Module::Load(WORDMARC_MODULE_PATH, m);
    if (!status.ok()) ADD_FAILURE() << status.message();
    return m;
  }();
  return *module;
}

std::vector<uint8_t> Write(const std::string &source) {
  const writer::WriteResult written = writer::WriteDocument(source);
  // A non-fatal check: the test goes on with whatever bytes the writer returned, and later
  // failures may merely follow from this one.
  EXPECT_TRUE(written.ok()) << "line " << written.errorLine << ": " << written.error;
  return written.bytes;
}

SessionResult DecodeBytes(std::vector<uint8_t> bytes, Sink &sink, SessionOptions options) {
  const std::unique_ptr<wmhost::MemoryFile> file =
      wmhost::MemoryFile::Own(std::move(bytes), "memory");
  // The counter sits beside the caller's sink behind the tee, so characters past the end are
  // counted whatever sink a test passes. The file is declared before everything that refers to it
  // and so is destroyed last.
  PastEndCounter pastEnd(*file);
  wmhost::TeeSink both(sink, pastEnd);
  wmhost::RunOptions run;
  run.policy = options.chunked ? WMH_POLICY_STOP_RAW : WMH_POLICY_ONE_CHUNK;
  wmhost::Session session(TheModule(), *file, both, run);
  const wmhost::Status status = session.Run();
  const wmh_run_result &r = session.result();
  SessionResult result;
  result.openResult = r.open_result;
  result.reads = static_cast<int>(r.reads);
  // Breaks of an unknown kind count as paragraphs: 3 paragraphs and 1 unknown break give 4.
  result.paragraphs = static_cast<int>(r.paragraphs + r.unknown_breaks);
  result.pageBreaks = static_cast<int>(r.page_breaks);
  result.charsPastEnd = pastEnd.count();
  // Set just on failure, because SessionResult::ok() reads an empty string as success.
  if (!status.ok()) result.error = status.message();
  return result;
}

SessionResult Decode(const std::string &source, Sink &sink, SessionOptions options) {
  return DecodeBytes(Write(source), sink, options);
}

std::string Text(const std::string &source, bool expandTabs, const char *charset) {
  StringOutput out;
  wmhost::TextSink sink(wmhost::TextOptions{expandTabs, Charset::Named(charset)}, out);
  const SessionResult r = Decode(source, sink);
  EXPECT_TRUE(r.ok()) << r.error;
  return out.text;
}

std::string Events(const std::string &source, SessionOptions options) {
  TraceSink sink;
  // The session result is dropped here, unlike in Text, so a failed decode does not fail the test
  // by itself; the caller has to notice it in the trace.
  Decode(source, sink, options);
  return sink.output();
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "wordmarc-test-XXXXXX").string();
  // mkdtemp overwrites the six X in place with a unique ending, so it needs the writable buffer,
  // and pattern afterwards holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code reports trouble without throwing, which matters in a
  // destructor.
  fs::remove_all(path_, ec);
}

void TempDir::Put(const std::string &name, const std::string &bytes) const {
  const fs::path target = fs::path(path_) / name;
  // A name may contain folders: "a/b.txt" first creates a, since opening a file does not create
  // its parents.
  fs::create_directories(target.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and a
  // program started next sees the full contents.
  std::ofstream(target, std::ios::binary) << bytes;
}

void TempDir::Put(const std::string &name, const std::vector<uint8_t> &bytes) const {
  Put(name, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  for (const auto &entry : fs::recursive_directory_iterator(path_)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), path_).string());
  }
  // Directory iteration has no defined order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened yields an empty string, the same as an empty file; use Exists to
  // tell them apart.
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string &path) { return fs::exists(path); }

ChildProgram::ChildProgram(const std::vector<std::string> &args, ChildOptions options) {
  // WORDMARC_TEST_PROGRAM runs the tests against another build of the program.
  const char *program = std::getenv("WORDMARC_TEST_PROGRAM");
  std::vector<std::string> argv = {program != nullptr ? program : WORDMARC_PROGRAM_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char *> pointers;
  // The pointers lead into the strings of argv, so argv must not grow or change from here until
  // execve.
  for (std::string &a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  // Without root the user cannot be switched, and the child then quietly runs as the test's own
  // user.
  const bool dropToNobody = options.asOtherUser && geteuid() == 0;
  const std::string temporaryFolder = fs::temp_directory_path().string();
  // Whatever needs memory is built before the fork, since allocating in the child could hang on a
  // lock another thread held at that moment.
  const std::string in = options.stdinPath, out = files_.File("out"), err = files_.File("err");
  std::vector<std::string> environment = options.environment;
  const auto setHere = [&options](std::string_view entry) {
    for (const std::string &setting : options.environment) {
      const size_t name = setting.find('=');
      // The comparison includes the '=', so a setting A=1 replaces A=2 but leaves AB=3 alone. Each
      // setting needs its '=': without one, name + 1 wraps to 0 and every inherited entry would
      // match.
      if (entry.substr(0, name + 1) == std::string_view(setting).substr(0, name + 1)) return true;
    }
    return false;
  };
  for (char **e = environ; *e != nullptr; ++e) {
    if (!setHere(*e)) environment.emplace_back(*e);
  }
  std::vector<char *> envp;
  for (std::string &e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // Only calls that are safe between fork and exec.
    const int inFd = open(in.c_str(), O_RDONLY);
    const int outFd = options.stdoutFd >= 0 ? options.stdoutFd
                                            : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int errFd = options.stderrFd >= 0 ? options.stderrFd
                                            : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // _exit skips the exit handlers and the stdio buffers copied from the test, which would
    // otherwise be run or written a second time.
    if (inFd < 0 || outFd < 0 || errFd < 0) _exit(kCannotStart);
    dup2(inFd, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    if (dropToNobody) {
      constexpr uid_t kNobody = 65534;
      // The order matters: once the user ID is given up, the process may no longer change its
      // groups. The output files are already open by now, as mkdtemp's folder admits its owner
      // alone.
      if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
          setresuid(kNobody, kNobody, kNobody) != 0) {
        _exit(kCannotStart);
      }
      // access judges by the real user ID, which setresuid has changed as well, so this tests what
      // nobody may reach. On a folder X_OK means permission to pass through it.
      for (const std::string *needed : {&std::as_const(argv[0]), &temporaryFolder}) {
        if (access(needed->c_str(), X_OK) != 0) {
          (void)!write(STDERR_FILENO, needed->data(), needed->size());
          _exit(kOtherUserCannotReach);
        }
      }
    }
    // A fresh process: no signal blocked or ignored as the test's may be.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The signal mask and ignored signals survive execve, whereas handlers do not, so both are
    // reset by hand.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    if (options.addressSpaceBytes != 0) {
      const rlimit limit{options.addressSpaceBytes, options.addressSpaceBytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(kCannotStart);
    }
    execve(pointers[0], pointers.data(), envp.data());
    // Reached only if execve failed; 127 keeps this apart from kCannotStart (126) and
    // kOtherUserCannotReach (125).
    _exit(127);
  }
  if (pid_ < 0) ADD_FAILURE() << "fork failed";
}

ChildProgram::~ChildProgram() {
  // The test on pid_ also covers a failed fork: kill with -1 would signal every process the user
  // may reach. Wait then collects the killed child before files_ is removed.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

bool ChildProgram::Stop() {
  if (status_) return false;
  kill(pid_, SIGSTOP);
  int status = 0;
  // SIGSTOP takes effect some time after kill returns, so this waits until the stop is reported.
  // If the child ended first, the same call collects its end, which must be stored because a
  // second waitpid could not get it.
  if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
  if (WIFSTOPPED(status)) return true;
  status_ = status;
  return false;
}

bool ChildProgram::Ended() {
  if (status_) return true;
  int status = 0;
  // With WNOHANG waitpid returns 0 while the child runs, which leaves status_ empty.
  if (waitpid(pid_, &status, WNOHANG) == pid_ && (WIFEXITED(status) || WIFSIGNALED(status))) {
    status_ = status;
  }
  return status_.has_value();
}

int ChildProgram::Wait(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!Ended()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      // The stored status is that of the kill, so only this call returns -1; a later Wait returns
      // the SIGKILL status.
      status_ = status;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return *status_;
}

ProgramRun RunProgram(const std::vector<std::string> &args, const std::string &stdinPath) {
  ChildOptions options;
  options.stdinPath = stdinPath;
  return RunProgram(args, options);
}

ProgramRun RunProgram(const std::vector<std::string> &args, const ChildOptions &options) {
  ChildProgram child(args, options);
  const int status = child.Wait();
  EXPECT_NE(status, -1) << "the program did not finish within a minute: " << args[0];
  ProgramRun run;
  // The wait status is not the exit code: on Linux exit(3) arrives as 768 and becomes 3, while
  // death by SIGKILL arrives as 9 and becomes -1, as a timeout does.
  run.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The files must be read while child exists, because its destructor removes their folder. A
  // stream sent to a descriptor of the caller leaves no file and reads as empty.
  run.out = child.out();
  run.err = child.err();
  return run;
}

std::vector<std::string> AllTemporaries(const std::string &folder) {
  std::vector<std::string> found;
  std::error_code ec;
  // The error code keeps a missing folder, or one that vanishes during the walk, from throwing;
  // the walk ends there and what was found so far is returned.
  for (fs::recursive_directory_iterator it(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().find(".wordmarc-tmp-") != std::string::npos) {
      found.push_back(it->path().string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> TemporariesOf(const std::string &folder, pid_t pid) {
  std::vector<std::string> found;
  // The closing dash keeps process 12 from claiming the files of process 123.
  const std::string mark = ".wordmarc-tmp-" + std::to_string(pid) + "-";
  for (const std::string &path : AllTemporaries(folder)) {
    if (fs::path(path).filename().string().find(mark) != std::string::npos) found.push_back(path);
  }
  return found;
}

}  // namespace wmtool::testing
