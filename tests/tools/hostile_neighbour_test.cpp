// The program beside a hostile user of the same machine: links planted at
// an output's name, files planted like stale temporaries, names made to
// drive the terminal, sources that never end.  The other user is played by
// a child that takes the uid of an unprivileged account (wordmarc-test, as
// scripts/deps.sh makes it, else nobody), in a scratch folder of mode 1777
// made under /tmp for the purpose.  fs.protected_symlinks is not relied on.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "tool_harness.h"

namespace wmtool::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The uid and gid of the other user, or none (with the reason).
bool OtherUser(uid_t &uid, gid_t &gid, std::string &why) {
  if (geteuid() != 0) {
    why = "acting as another user needs root";
    return false;
  }
  for (const char *name : {"wordmarc-test", "nobody"}) {
    if (const passwd *entry = getpwnam(name)) {
      uid = entry->pw_uid;
      gid = entry->pw_gid;
      return true;
    }
  }
  why = "no account wordmarc-test or nobody";
  return false;
}

#define REQUIRE_OTHER_USER(uid, gid)                          \
  uid_t uid = 0;                                              \
  gid_t gid = 0;                                              \
  if (std::string why; !OtherUser(uid, gid, why)) {           \
    if (std::getenv("WORDMARC_CI") != nullptr) FAIL() << why; \
    GTEST_SKIP() << why;                                      \
  }

// Runs what as the other user, in a child; true when it succeeded.
bool AsOtherUser(uid_t uid, gid_t gid, const std::function<bool()> &what) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(kCannotStart);
    _exit(what() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A shared folder like /tmp: sticky, everyone may write.
class SharedFolder {
 public:
  SharedFolder() {
    char name[] = "/tmp/wordmarc-shared-XXXXXX";
    path_ = mkdtemp(name);
    chmod(path_.c_str(), 01777);
  }
  ~SharedFolder() { fs::remove_all(path_); }
  std::string File(const std::string &name) const { return path_ + "/" + name; }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

class HostileNeighbour : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = Write(ReadFile(WORDMARC_SAMPLES_SOURCE_DIR "/memo.wms"));
    victim.Put("authorized_keys", std::string("the victim's own keys\n"));
  }
  std::vector<uint8_t> doc;
  TempDir victim;  // the runner's private files
  SharedFolder shared;
};

// 1: a link planted at an output's name in a shared folder is never
// written through, for a batch, for -o and for --report alike.
TEST_F(HostileNeighbour, PlantedLinkAtAnOutputIsRefused) {
  REQUIRE_OTHER_USER(uid, gid);
  const std::string keys = victim.File("authorized_keys");
  const std::string drop = shared.File("drop");
  ASSERT_TRUE(AsOtherUser(uid, gid, [&] {
    return mkdir(drop.c_str(), 0777) == 0 && chmod(drop.c_str(), 01777) == 0 &&
           symlink(keys.c_str(), (drop + "/report.txt").c_str()) == 0 &&
           symlink(keys.c_str(), (drop + "/out.txt").c_str()) == 0 &&
           symlink(keys.c_str(), (drop + "/log.jsonl").c_str()) == 0;
  }));
  {
    std::ofstream(drop + "/report.wm", std::ios::binary)
        .write(reinterpret_cast<const char *>(doc.data()),
               static_cast<std::streamsize>(doc.size()));
  }
  victim.Put("memo.wm", doc);
  const struct {
    const char *what;
    std::vector<std::string> args;
  } cases[] = {
      {"a batch beside its inputs", {"convert", "-t", "text", drop}},
      {"-o of a single conversion", {"text", victim.File("memo.wm"), "-o", drop + "/out.txt"}},
      {"--report of a batch",
       {"convert", "-t", "text", "-o", victim.File("out"), victim.File("memo.wm"), "--report",
        drop + "/log.jsonl"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = RunProgram(c.args);
    EXPECT_NE(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "symbolic link")) << run.err;
    EXPECT_EQ(ReadFile(keys), "the victim's own keys\n");
  }
}

// 1: a folder on the way that another user made a link to elsewhere.
TEST_F(HostileNeighbour, PlantedLinkToAFolderOnTheWayIsRefused) {
  REQUIRE_OTHER_USER(uid, gid);
  victim.Put("memo.wm", doc);
  fs::create_directories(victim.File("ssh"));
  const std::string way = shared.File("way");
  ASSERT_TRUE(
      AsOtherUser(uid, gid, [&] { return symlink(victim.File("ssh").c_str(), way.c_str()) == 0; }));
  const ProgramRun run = RunProgram({"text", victim.File("memo.wm"), "-o", way + "/keys"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_FALSE(Exists(victim.File("ssh/keys")));
}

// 3: a private input gives a private output, as cp does.
TEST_F(HostileNeighbour, NewOutputKeepsTheInputsPermissions) {
  victim.Put("private.wm", doc);
  ASSERT_EQ(chmod(victim.File("private.wm").c_str(), 0600), 0);
  for (const auto &args : std::vector<std::vector<std::string>>{
           {"text", victim.File("private.wm"), "-o", victim.File("single.txt")},
           {"convert", "-t", "text", victim.File("private.wm")}}) {
    const ProgramRun run = RunProgram(args);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  struct stat info {};
  ASSERT_EQ(stat(victim.File("single.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(victim.File("private.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// 4: standard input has a limit, with status 2 past it.
TEST_F(HostileNeighbour, StandardInputPastTheReadLimitIsAnError) {
  victim.Put("big", std::string(3 << 20, 'x'));
  const ProgramRun run = RunProgram({"text", "--max-input-mb", "1", "-"}, victim.File("big"));
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Contains(run.err, "read limit of 1 MiB")) << run.err;
}

// 6: a report that reaches an output through a link would replace it.
TEST_F(HostileNeighbour, ReportReachingAnOutputThroughALinkIsRefused) {
  victim.Put("memo.wm", doc);
  victim.Put("memo.txt", std::string("old\n"));
  ASSERT_EQ(symlink("memo.txt", victim.File("report-link").c_str()), 0);
  const ProgramRun run = RunProgram(
      {"convert", "-t", "text", victim.File("memo.wm"), "--report", victim.File("report-link")});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(Contains(run.err, "the report would replace")) << run.err;
  EXPECT_EQ(ReadFile(victim.File("memo.txt")), "old\n");
}

// A sanitizer reserves far more address space than any limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#define REQUIRE_ADDRESS_SPACE_LIMIT() \
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under a memory limit"

// Enough for the program and a small document, with room to spare.
constexpr size_t kMemoryLimit = size_t{128} << 20;

// One paragraph of twelve million tabs: with --expand-tabs its line grows
// to 96 million columns, held whole, a byte each; its string, grown by
// doubling, needs some 200 MB at its last growth, far past kMemoryLimit.
std::vector<uint8_t> MemoryHog() {
  std::string source = "{format tabs 1 2}\n";
  for (int i = 0; i < 12'000'000; ++i) source += "{tab}";
  return Write(source + "\n");
}

std::map<std::string, std::string> ReportByInput(const std::string &report) {
  std::map<std::string, std::string> lines;
  size_t at = 0;
  while (at < report.size()) {
    const size_t end = report.find('\n', at);
    const std::string line = report.substr(at, end - at);
    const size_t start = line.find("\"input\":\"") + 9;
    lines[line.substr(start, line.find('"', start) - start)] = line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// 5: running out of memory fails that file; the batch converts the others
// and writes its summary and report, with no temporary left.  On one
// thread every other file converts; on four, a file converted while the
// large one takes all the memory may run out too.
TEST_F(HostileNeighbour, OutOfMemoryFailsOnlyThatFileOfABatch) {
  REQUIRE_ADDRESS_SPACE_LIMIT();
  victim.Put("in/hog.wm", MemoryHog());
  for (int i = 0; i < 6; ++i) victim.Put("in/small" + std::to_string(i) + ".wm", doc);
  for (const char *jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const std::string out = victim.File(std::string("out") + jobs);
    const std::string report = victim.File(std::string("report") + jobs + ".jsonl");
    ChildOptions limited;
    limited.addressSpaceBytes = kMemoryLimit;
    const ProgramRun run = RunProgram({"convert", "-t", "text", "--expand-tabs", "-j", jobs, "-o",
                                       out, victim.File("in"), "--report", report},
                                      limited);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "hog.wm: out of memory")) << run.err;
    EXPECT_TRUE(Contains(run.err, " of 7 files")) << run.err;
    const auto lines = ReportByInput(ReadFile(report));
    ASSERT_EQ(lines.size(), 7u) << ReadFile(report);
    for (const auto &[input, line] : lines) {
      if (Contains(input, "hog.wm")) {
        EXPECT_TRUE(Contains(line, "\"status\":\"failed\",\"reason\":\"out of memory")) << line;
      } else if (std::string(jobs) == "1") {
        EXPECT_TRUE(Contains(line, "\"status\":\"converted\"")) << line;
      } else {
        EXPECT_TRUE(Contains(line, "\"status\":\"converted\"") || Contains(line, "out of memory"))
            << line;
      }
    }
    EXPECT_TRUE(Exists(out + "/small0.txt"));
    EXPECT_FALSE(Exists(out + "/hog.txt"));
    EXPECT_EQ(AllTemporaries(victim.path()), std::vector<std::string>{});
  }
}

// 5: a batch asked for more threads than the memory limit leaves stacks
// for goes on with those it gets.
TEST_F(HostileNeighbour, BatchWithMoreThreadsThanMemoryDoesNotAbort) {
  REQUIRE_ADDRESS_SPACE_LIMIT();
  for (int i = 0; i < 64; ++i) victim.Put("in/doc" + std::to_string(i) + ".wm", doc);
  ChildOptions limited;
  limited.addressSpaceBytes = kMemoryLimit;
  const ProgramRun run = RunProgram(
      {"convert", "-t", "text", "-j", "64", "-o", victim.File("out"), victim.File("in")}, limited);
  EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.err;
  EXPECT_TRUE(Contains(run.err, " of 64 files")) << run.err;
  EXPECT_EQ(AllTemporaries(victim.path()), std::vector<std::string>{});
}

// 5: a single document that runs out of memory is an error, status 2.
TEST_F(HostileNeighbour, OutOfMemoryEndsASingleConversionWithAnError) {
  REQUIRE_ADDRESS_SPACE_LIMIT();
  victim.Put("hog.wm", MemoryHog());
  ChildOptions limited;
  limited.addressSpaceBytes = kMemoryLimit;
  const ProgramRun run = RunProgram(
      {"text", "--expand-tabs", victim.File("hog.wm"), "-o", victim.File("hog.txt")}, limited);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(Contains(run.err, "out of memory")) << run.err;
  EXPECT_FALSE(Exists(victim.File("hog.txt")));
  EXPECT_EQ(AllTemporaries(victim.path()), std::vector<std::string>{});
}

// 9: the check that an output is not an input holds at commit, not only
// at planning: once the first outputs appear, the names of outputs still
// to come become links to their inputs, symbolic and hard in turn.  Each
// such file fails with the reason; no input changes.
TEST_F(HostileNeighbour, OutputSwappedForALinkToAnInputMidBatchIsRefused) {
  constexpr int kFiles = 400;
  const auto name = [](int i) { return "doc" + std::to_string(1000 + i); };
  for (int i = 0; i < kFiles; ++i) victim.Put("in/" + name(i) + ".wm", doc);
  const std::string out = victim.File("out");
  ASSERT_TRUE(fs::create_directories(out));
  ChildProgram batch({"convert", "-t", "text", "-j", "2", "-o", out, victim.File("in"), "--report",
                      victim.File("report.jsonl")});
  while (!batch.Ended() && fs::is_empty(out)) usleep(200);
  std::set<int> planted;
  for (int i = kFiles - 1; i >= kFiles / 2; --i) {
    const std::string input = victim.File("in/" + name(i) + ".wm");
    const std::string output = out + "/" + name(i) + ".txt";
    const bool made = i % 2 == 0 ? symlink(input.c_str(), output.c_str()) == 0
                                 : link(input.c_str(), output.c_str()) == 0;
    if (made) planted.insert(i);
  }
  ASSERT_NE(batch.Wait(), -1);
  ASSERT_FALSE(planted.empty()) << "the batch ended before any name could be taken";
  const auto lines = ReportByInput(ReadFile(victim.File("report.jsonl")));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    const std::string input = victim.File("in/" + name(i) + ".wm");
    ASSERT_EQ(ReadFile(input), std::string(doc.begin(), doc.end())) << input << " was changed";
    if (planted.count(i) == 0) continue;
    const std::string &line = lines.at(input);
    EXPECT_TRUE(Contains(line, "\"status\":\"failed\"")) << line;
    EXPECT_TRUE(Contains(line, i % 2 == 0 ? "symbolic link" : "would replace an input")) << line;
  }
  EXPECT_EQ(AllTemporaries(victim.path()), std::vector<std::string>{});
}

std::string TemporaryTag() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::string tag;
  for (const char *c = host; *c != '\0' && tag.size() < 24; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) tag.push_back(*c);
  }
  struct stat ns {};
  stat("/proc/self/ns/pid", &ns);
  return tag + "-" + std::to_string(static_cast<unsigned long long>(ns.st_ino));
}

// 7: the sweep removes only the caller's own files, of this host and this
// process id namespace, whose process is gone.
TEST_F(HostileNeighbour, SweepRemovesOnlyTheCallersOwnStaleTemporaries) {
  REQUIRE_OTHER_USER(uid, gid);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string here = TemporaryTag();
  const std::string prefix = "out.txt.wordmarc-tmp-" + std::to_string(gone) + "-";
  const std::string others = shared.File(prefix + here + "-aaaaaaaaaaaa");
  const std::string otherNamespace = shared.File(prefix + here + "1-bbbbbbbbbbbb");
  const std::string mine = shared.File(prefix + here + "-cccccccccccc");
  ASSERT_TRUE(AsOtherUser(uid, gid, [&] {
    const int fd = open(others.c_str(), O_CREAT | O_WRONLY, 0644);
    return fd >= 0 && close(fd) == 0;
  }));
  for (const std::string &path : {otherNamespace, mine}) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  victim.Put("memo.wm", doc);
  const ProgramRun run = RunProgram({"text", victim.File("memo.wm"), "-o", shared.File("out.txt")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Exists(others)) << "another user's file";
  EXPECT_TRUE(Exists(otherNamespace)) << "a file of another process id namespace";
  EXPECT_FALSE(Exists(mine)) << "the caller's own stale temporary";
}

// 8: names reach the terminal with their control characters escaped.
TEST_F(HostileNeighbour, NamesReachTheTerminalEscaped) {
  const std::string name = "\033[2J\033]0;owned\a\nconverted 1000 of 1000 files\302\233.wm";
  victim.Put(name, std::string("not a document at all"));
  const ProgramRun run = RunProgram({"convert", "-t", "text", victim.path()});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.find('\033'), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("\302\233"), std::string::npos) << run.err;
  EXPECT_FALSE(Contains(run.err, "\nconverted 1000 of 1000 files")) << run.err;
  EXPECT_TRUE(
      Contains(run.err, "\\033[2J\\033]0;owned\\a\\nconverted 1000 of 1000 files\\302\\233.wm"))
      << run.err;
}

// 10: a tree deeper than a path can name is an error, not an empty batch.
TEST_F(HostileNeighbour, TreeDeeperThanAPathCanNameIsAnError) {
  int fd = open(victim.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const std::string level(200, 'd');
  for (int depth = 0; depth < 25; ++depth) {  // 5,000 bytes of path
    ASSERT_EQ(mkdirat(fd, level.c_str(), 0755), 0);
    const int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  const int doc_fd = openat(fd, "deep.wm", O_CREAT | O_WRONLY, 0644);
  ASSERT_EQ(write(doc_fd, doc.data(), doc.size()), static_cast<ssize_t>(doc.size()));
  close(doc_fd);
  close(fd);
  const ProgramRun run = RunProgram({"convert", "-t", "text", victim.path()});
  EXPECT_NE(run.status, 0) << run.err;
  EXPECT_FALSE(Contains(run.err, "converted 0 of 0 files")) << run.err;
  std::error_code ec;
  fs::remove_all(victim.path(), ec);
}

}  // namespace
}  // namespace wmtool::testing
