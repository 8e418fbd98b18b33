// The program never loses a file: what -o does to each kind of destination,
// outputs that would replace their own input, interruption by signals and by
// SIGKILL, and inputs that could make it wait for ever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "tool_harness.h"

namespace wmtool::testing {
namespace {

namespace fs = std::filesystem;

// Runs the command-line program on files in a temporary folder and judges it by exit status, error
// text and what is left on disk. The fixture gives each test its own folder with a freshly made
// memo.wm and the text expected from it. Most tests walk a table of cases: set up a destination or
// input, run the program, then look at the files and for leftover temporaries. The two
// interruption tests instead hold a child process stopped in the middle of its writing, so that a
// signal or a second run meets it in a known state.
class OutputSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("memo.wm", Write(ReadFile(WORDMARC_SAMPLES_SOURCE_DIR "/memo.wms")));
    // The expected text is what the program prints without -o, so the tests compare its two ways
    // of output; they do not judge the text itself.
    memoText = RunProgram({"text", dir.File("memo.wm")}).out;
    // Without this check a failed run would leave memoText empty, and an empty output would then
    // pass as equal to it. A fatal failure here keeps the test body from running.
    ASSERT_NE(memoText.find("MEMORANDUM"), std::string::npos);
  }
  TempDir dir;
  std::string memoText;
};

// Uses lstat, not stat, so a symbolic link is reported as itself; with stat the S_ISLNK checks
// could not hold. If the call fails, the failure is recorded and the zeroed struct comes back, so
// the test goes on.
struct stat StatOf(const std::string &path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST_F(OutputSafety, OutputGoesWhereTheDestinationLeadsAndKeepsWhatItIs) {
  const struct {
    const char *what;
    // An ASSERT inside one of these functions leaves that function alone; the run and the check of
    // the case still follow.
    std::function<void(const std::string &dest)> prepare;
    std::function<void(const std::string &dest)> check;
  } cases[] = {
      {"a symbolic link: the file it leads to is written, the link stays",
       [&](const std::string &dest) {
         dir.Put("target.txt", std::string("old\n"));
         // The link holds a relative name, which is resolved from the folder of the link and not
         // from the working directory.
         ASSERT_EQ(symlink("target.txt", dest.c_str()), 0);
       },
       [&](const std::string &dest) {
         EXPECT_TRUE(S_ISLNK(StatOf(dest).st_mode));
         EXPECT_EQ(ReadFile(dir.File("target.txt")), memoText);
       }},
      {"a link to a link to a file that does not exist yet",
       [&](const std::string &dest) {
         ASSERT_EQ(symlink("second-link", dest.c_str()), 0);
         ASSERT_EQ(symlink("sub/new.txt", dir.File("second-link").c_str()), 0);
         // The folder exists but new.txt does not, so the program has to follow both links and
         // create the file at their end.
         fs::create_directories(dir.File("sub"));
       },
       [&](const std::string &dest) {
         EXPECT_TRUE(S_ISLNK(StatOf(dest).st_mode));
         EXPECT_TRUE(S_ISLNK(StatOf(dir.File("second-link")).st_mode));
         EXPECT_EQ(ReadFile(dir.File("sub/new.txt")), memoText);
       }},
      {"an existing file of mode 0640 keeps its mode",
       [&](const std::string &dest) {
         dir.Put("out.txt", std::string("old\n"));
         // Set by chmod because the mode given when a file is created is cut down by the umask,
         // while this one is exact.
         ASSERT_EQ(chmod(dest.c_str(), 0640), 0);
       },
       [&](const std::string &dest) {
         // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
         // sticky bits.
         EXPECT_EQ(StatOf(dest).st_mode & 07777, 0640u);
         EXPECT_EQ(ReadFile(dest), memoText);
       }},
      {"a file with a second hard link: both names see the new text",
       [&](const std::string &dest) {
         dir.Put("out.txt", std::string("old\n"));
         ASSERT_EQ(link(dest.c_str(), dir.File("other-name.txt").c_str()), 0);
       },
       [&](const std::string &dest) {
         EXPECT_EQ(StatOf(dest).st_nlink, 2u);
         // A new file renamed over the destination would have another inode and one link, and the
         // other name would still show the old text. The same inode with two links means the
         // existing file itself was written.
         EXPECT_EQ(StatOf(dest).st_ino, StatOf(dir.File("other-name.txt")).st_ino);
         EXPECT_EQ(ReadFile(dir.File("other-name.txt")), memoText);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dest = dir.File("out.txt");
    c.prepare(dest);
    const ProgramRun run = RunProgram({"text", dir.File("memo.wm"), "-o", dest});
    EXPECT_EQ(run.status, 0) << run.err;
    c.check(dest);
    EXPECT_EQ(AllTemporaries(dir.path()), std::vector<std::string>{});
    // Every case uses the same destination, and symlink and link fail on a name that exists, so
    // each case must clear up. Removing a link leaves its target alone, and removing a missing
    // name is no error, so one list serves all cases.
    for (const char *name : {"out.txt", "target.txt", "second-link", "other-name.txt"}) {
      fs::remove(dir.File(name));
    }
    fs::remove_all(dir.File("sub"));
  }
}

TEST_F(OutputSafety, DeviceNodeIsWrittenIntoAndStaysADevice) {
  // A node of the null device, as `mknod mynull c 1 3` makes it.
  const std::string node = dir.File("mynull");
  // Making a device node takes a privilege that ordinary users lack, so the test is skipped there
  // instead of failing.
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "making a device node is not permitted here: " << std::strerror(errno);
  }
  for (const char *command : {"text", "html", "events", "odt", "docx"}) {
    const ProgramRun run = RunProgram({command, dir.File("memo.wm"), "-o", node});
    EXPECT_EQ(run.status, 0) << command << ": " << run.err;
    EXPECT_TRUE(S_ISCHR(StatOf(node).st_mode)) << command;
    // st_rdev is the device the node stands for, unlike st_dev, the file system it lies on.
    // Together with the type check it shows the node was not replaced.
    EXPECT_EQ(StatOf(node).st_rdev, makedev(1, 3)) << command;
  }
  dir.Put("memo.wms", ReadFile(WORDMARC_SAMPLES_SOURCE_DIR "/memo.wms"));
  EXPECT_EQ(RunProgram({"make", dir.File("memo.wms"), "-o", node}).status, 0);
  EXPECT_TRUE(S_ISCHR(StatOf(node).st_mode));
  EXPECT_EQ(AllTemporaries(dir.path()), std::vector<std::string>{});
}

TEST_F(OutputSafety, TerminalAndFifoAreWrittenDirectly) {
  // A terminal: the pseudo-terminal's device gets the text as it comes.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string terminal = ttyname(slave);
  termios raw{};
  tcgetattr(slave, &raw);
  // Raw mode turns off output processing, which would otherwise turn each newline into a carriage
  // return and a newline and make the text differ from memoText.
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  const ProgramRun toTerminal = RunProgram({"text", dir.File("memo.wm"), "-o", terminal});
  EXPECT_EQ(toTerminal.status, 0) << toTerminal.err;
  std::string seen;
  // The slave side is still open here, so a blocking read would wait for more once the text is
  // taken. Without blocking, it returns -1 and ends the loop.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
  EXPECT_EQ(seen, memoText);
  EXPECT_TRUE(S_ISCHR(StatOf(terminal).st_mode));
  close(master);
  close(slave);

  // A FIFO with a reader gets the text and stays a FIFO; one without a
  // reader is an error at once, not a wait.
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Run before any reader exists: a plain open of a FIFO for writing would wait for one.
  const ProgramRun noReader = RunProgram({"text", dir.File("memo.wm"), "-o", fifo});
  EXPECT_EQ(noReader.status, 2);
  EXPECT_EQ(noReader.err, "wordmarc: " + fifo + ": a FIFO that no process reads\n");
  // Without O_NONBLOCK this open would wait for a writer, which starts only afterwards. The FIFO
  // is read after the program has ended, so the whole text must fit in the pipe's buffer; a much
  // longer memo would block the writer.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const ProgramRun withReader = RunProgram({"text", dir.File("memo.wm"), "-o", fifo});
  EXPECT_EQ(withReader.status, 0) << withReader.err;
  seen.clear();
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
  close(reader);
  EXPECT_EQ(seen, memoText);
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
  EXPECT_EQ(AllTemporaries(dir.path()), std::vector<std::string>{});
}

// The cases reach one file by the same path, a path with a needless "/./", a symbolic link, a hard
// link and standard input. Comparing the names as strings would catch only the first.
TEST_F(OutputSafety, AnOutputThatIsTheInputIsRefused) {
  const std::string memo = dir.File("memo.wm");
  const std::string original = ReadFile(memo);
  dir.Put("memo.wms", ReadFile(WORDMARC_SAMPLES_SOURCE_DIR "/memo.wms"));
  const std::string source = ReadFile(dir.File("memo.wms"));
  ASSERT_EQ(symlink("memo.wm", dir.File("alias.wm").c_str()), 0);
  ASSERT_EQ(link(memo.c_str(), dir.File("hard.wm").c_str()), 0);
  const struct {
    std::vector<std::string> args;
    // Standard input for the run; it matters in the case whose input is "-", where it is the memo
    // that -o also names.
    std::string stdinPath;
    std::string message;
  } cases[] = {
      {{"text", memo, "-o", memo},
       "/dev/null",
       dir.File("memo.wm") + ": is the input " + memo + " itself; it is not written over"},
      {{"html", memo, "-o", dir.path() + "/./memo.wm"},
       "/dev/null",
       dir.path() + "/./memo.wm: is the input " + memo + " itself; it is not written over"},
      {{"events", memo, "-o", dir.File("alias.wm")},
       "/dev/null",
       dir.File("alias.wm") + ": is the input " + memo + " itself; it is not written over"},
      {{"text", dir.File("hard.wm"), "-o", memo},
       "/dev/null",
       memo + ": is the input " + dir.File("hard.wm") + " itself; it is not written over"},
      {{"text", "-", "-o", memo}, memo, memo + ": is the input - itself; it is not written over"},
      {{"make", dir.File("memo.wms"), "-o", dir.File("memo.wms")},
       "/dev/null",
       dir.File("memo.wms") + ": is the source " + dir.File("memo.wms") +
           " itself; it is not written over"},
  };
  for (const auto &c : cases) {
    const ProgramRun run = RunProgram(c.args, c.stdinPath);
    EXPECT_EQ(run.status, 2) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(run.err, "wordmarc: " + c.message + "\n");
    // Compared inside EXPECT_TRUE so that a failure does not print the whole binary document.
    EXPECT_TRUE(ReadFile(memo) == original) << c.args[0] << " " << c.args.back();
    EXPECT_TRUE(ReadFile(dir.File("memo.wms")) == source);
  }
  EXPECT_EQ(AllTemporaries(dir.path()), std::vector<std::string>{});
}

// A document big enough that converting it takes a while.
std::string LongSource() {
  std::string source;
  // About 51 bytes a line, so some 2 MB in all. StopWhileWriting looks every 100 microseconds and
  // relies on this size to find the program still at work.
  for (int i = 0; i < 40000; ++i) {
    source += "Paragraph " + std::to_string(i) + " of a long document{tab}with a tab.\n";
  }
  return source;
}

// Starts the program and stops it (SIGSTOP) while a temporary file of its
// own exists below folder; tries again when it finishes first.
std::unique_ptr<ChildProgram> StopWhileWriting(const std::vector<std::string> &args,
                                               const std::string &folder) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto child = std::make_unique<ChildProgram>(args);
    while (!child->Ended()) {
      if (!TemporariesOf(folder, child->pid()).empty()) {
        // Looks again after the stop, because the program may have finished with its temporary
        // between the first look and the stop. The child is returned still stopped: the caller has
        // to continue or kill it before waiting for it.
        if (child->Stop() && !TemporariesOf(folder, child->pid()).empty()) return child;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    child->Wait();
  }
  // ASSERT macros need a function returning void, so the failure is recorded here and the caller
  // must check for null.
  ADD_FAILURE() << "never caught the program with a temporary file: " << args[0];
  return nullptr;
}

TEST_F(OutputSafety, SignalsRemoveEveryTemporaryAndSetTheExitStatus) {
  dir.Put("long.wms", LongSource());
  dir.Put("long.wm", Write(LongSource()));
  fs::create_directories(dir.File("batch"));
  for (int i = 0; i < 6; ++i) {
    fs::copy_file(dir.File("long.wm"), dir.File("batch/d" + std::to_string(i) + ".wm"));
  }
  const struct {
    int signal;
    // The status is 128 plus the signal's number: SIGINT is 2 and gives 130, SIGTERM is 15 and
    // gives 143, SIGHUP is 1 and gives 129.
    int status;
    std::vector<std::string> args;
  } cases[] = {
      {SIGINT, 130, {"events", "--chunked", dir.File("long.wm"), "-o", dir.File("out/long.jsonl")}},
      {SIGTERM,
       143,
       {"convert", "-t", "events", "-j", "2", "-o", dir.File("out"), "--report",
        dir.File("out/report.jsonl"), dir.File("batch")}},
      {SIGHUP, 129, {"make", dir.File("long.wms"), "-o", dir.File("out/made.wm")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    // Emptied for each case, so that an output found below can come only from the run just
    // interrupted.
    fs::remove_all(dir.File("out"));
    fs::create_directories(dir.File("out"));
    const std::unique_ptr<ChildProgram> child = StopWhileWriting(c.args, dir.path());
    ASSERT_TRUE(child);
    // Sent while the child is stopped, the signal stays pending and is delivered when SIGCONT
    // resumes it. In the other order the program could finish its output first.
    kill(child->pid(), c.signal);
    kill(child->pid(), SIGCONT);
    const int status = child->Wait();
    // The program must catch the signal and exit by itself. Death by the signal's default action
    // would fail here, though a shell would show the same number for both.
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << child->err();
    EXPECT_EQ(AllTemporaries(dir.path()), std::vector<std::string>{});
    // An interrupted run must not leave a partial output under its final name.
    EXPECT_FALSE(Exists(dir.File("out/long.jsonl")));
    EXPECT_FALSE(Exists(dir.File("out/made.wm")));
    EXPECT_FALSE(Exists(dir.File("out/report.jsonl")));
  }
}

TEST_F(OutputSafety, ARunRemovesTheTemporariesOfKilledRunsOnly) {
  dir.Put("long.wm", Write(LongSource()));
  fs::create_directories(dir.File("out"));
  const std::vector<std::string> args = {"events", dir.File("long.wm"), "-o",
                                         dir.File("out/long.jsonl")};
  // One run killed outright leaves its temporary; another is stopped, but
  // still going on.
  const std::unique_ptr<ChildProgram> killed = StopWhileWriting(args, dir.path());
  ASSERT_TRUE(killed);
  const std::vector<std::string> leftover = TemporariesOf(dir.path(), killed->pid());
  // SIGKILL ends even a stopped process, without SIGCONT, and cannot be caught, so the program has
  // no chance to remove its temporary.
  kill(killed->pid(), SIGKILL);
  killed->Wait();
  // Fatal, because leftover[0] is used below.
  ASSERT_EQ(leftover.size(), 1u);
  EXPECT_TRUE(Exists(leftover[0]));
  const std::unique_ptr<ChildProgram> running = StopWhileWriting(args, dir.path());
  ASSERT_TRUE(running);
  const std::vector<std::string> alive = TemporariesOf(dir.path(), running->pid());

  // A later run that writes into that folder removes the first, not the second.
  const ProgramRun rerun =
      RunProgram({"text", dir.File("memo.wm"), "-o", dir.File("out/memo.txt")});
  EXPECT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_FALSE(Exists(leftover[0]));
  ASSERT_EQ(alive.size(), 1u);
  // A stopped process still exists, so its temporary is in use; removing it would cost that run
  // its output.
  EXPECT_TRUE(Exists(alive[0]));
  EXPECT_EQ(ReadFile(dir.File("out/memo.txt")), memoText);

  // The run that was going on finishes its output.
  kill(running->pid(), SIGCONT);
  const int status = running->Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << running->err();
  EXPECT_EQ(AllTemporaries(dir.path()), std::vector<std::string>{});
  // Being stopped and having another run work in the same folder must not change a byte of the
  // output.
  EXPECT_TRUE(ReadFile(dir.File("out/long.jsonl")) ==
              RunProgram({"events", dir.File("long.wm")}).out);
}

TEST_F(OutputSafety, FifosAndDevicesAreRefusedAsInputsWithoutWaiting) {
  const std::string fifo = dir.File("ff");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(dir.File("tree"));
  // Named like a document, so that convert meets it while going through the folder and not as an
  // argument.
  ASSERT_EQ(mkfifo(dir.File("tree/stuck.wm").c_str(), 0600), 0);
  const std::string notRegular = ": not a regular file: a FIFO";
  const struct {
    std::vector<std::string> args;
    // The commands that take one input end with 2, while convert ends with 1 for an input it could
    // not convert.
    int status;
    std::string message;
  } cases[] = {
      {{"text", fifo}, 2, "wordmarc: " + fifo + notRegular + "\n"},
      {{"html", fifo, "-o", dir.File("out.html")}, 2, "wordmarc: " + fifo + notRegular + "\n"},
      {{"events", fifo}, 2, "wordmarc: " + fifo + notRegular + "\n"},
      {{"make", fifo, "-o", dir.File("out.wm")}, 2, "wordmarc: " + fifo + notRegular + "\n"},
      {{"text", "/dev/null"}, 2, "wordmarc: /dev/null: not a regular file: a character device\n"},
      {{"convert", "-t", "text", "-o", dir.File("converted"), fifo},
       1,
       "wordmarc: " + fifo + notRegular + "\n"},
      {{"convert", "-t", "text", dir.File("tree")},
       1,
       "wordmarc: " + dir.File("tree/stuck.wm") + notRegular + "\n"},
  };
  for (const auto &c : cases) {
    const ProgramRun run = RunProgram(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[1];
    // Compares only the beginning, so a command may print more after the message; an error text
    // that is too short still fails.
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << run.err;
  }
  const ProgramRun info = RunProgram({"info", fifo});
  EXPECT_EQ(info.status, 2);
  EXPECT_EQ(info.err, "wordmarc: " + fifo + notRegular + "\n");
  // A refused input must not leave an output behind, not even an empty one.
  EXPECT_FALSE(Exists(dir.File("out.html")));
  EXPECT_FALSE(Exists(dir.File("out.wm")));
  EXPECT_EQ(AllTemporaries(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace wmtool::testing
