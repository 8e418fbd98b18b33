// Batches through the C interface: the plan (listing, mirroring, collisions,
// entries that cannot be converted, skip-existing) and the conversion of
// planned files, whose report lines are the program's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "host_test_support.h"

namespace wmhtest {
namespace {

namespace fs = std::filesystem;

// One planned entry with its strings copied out, so it stays usable after Plan has freed the batch
// it came from.
struct Entry {
  std::string input, output, reason;
  int32_t status;
  bool replaces;
  // Compares all five fields, so an expected entry also pins the reason text and the replaces
  // flag, not just the two paths.
  bool operator==(const Entry &o) const = default;
};

// GoogleTest prints a failed comparison through this operator, which it finds because it shares
// Entry's namespace. An entry with status 0 that replaces a file prints as "a.wm -> a.txt [0
// replaces] ", with nothing after the last space when there is no reason.
std::ostream &operator<<(std::ostream &out, const Entry &e) {
  return out << e.input << " -> " << e.output << " [" << e.status << (e.replaces ? " replaces" : "")
             << "] " << e.reason;
}

// Tests fill this by position, as in {out, false, WMH_FORMAT_HTML}, so the order of the fields
// matters. An empty outputFolder stands for none and reaches the library as a null pointer.
struct Options {
  std::string outputFolder;
  bool skipExisting = false;
  int32_t format = WMH_FORMAT_TEXT;
};

// The caller owns the batch and must release it with wmh_batch_free. A failed plan is recorded
// with EXPECT_EQ because the ASSERT macros need a function that returns void; the test then runs
// on with whatever batch holds.
wmh_batch *PlanOf(const std::vector<std::string> &inputs, const Options &o) {
  std::vector<const char *> args;
  // The pointers borrow from inputs, so they hold only while that vector and its strings are
  // unchanged, which covers the planning call below.
  for (const std::string &input : inputs) args.push_back(input.c_str());
  const wmh_batch_options options{o.format, o.skipExisting ? 1 : 0,
                                  o.outputFolder.empty() ? nullptr : o.outputFolder.c_str()};
  wmh_batch *batch = nullptr;
  wmh_error error{};
  EXPECT_EQ(wmh_batch_plan(args.data(), args.size(), &options, &batch, &error), WMH_OK)
      << error.message;
  return batch;
}

std::vector<Entry> Plan(const std::vector<std::string> &inputs, const Options &o = {}) {
  wmh_batch *batch = PlanOf(inputs, o);
  std::vector<Entry> entries;
  for (size_t i = 0; i < wmh_batch_size(batch); ++i) {
    wmh_batch_entry e{};
    EXPECT_EQ(wmh_batch_entry_at(batch, i, &e, nullptr), WMH_OK);
    // The C strings become std::string copies here, before the batch is freed below.
    entries.push_back({e.input, e.output, e.reason, e.status, e.replaces != 0});
  }
  wmh_batch_free(batch);
  return entries;
}

// The outcome of one entry, whether it was converted or already settled by the plan. For a settled
// one, warning is empty, judged is false, verdict is zeroed and written holds nothing.
struct Converted {
  int32_t status;
  std::string line, reason, warning;
  wmh_verdict verdict;
  bool judged;
  // Holds a value only when the record says that a file was written, so an absent output is not
  // mistaken for a file identity of zeros.
  std::optional<wmh_file_id> written;
};

// Each planned file converted as `wordmarc convert` does, or its line as
// planned; outputFolder is the plan's.
std::vector<Converted> ConvertAll(wmh_batch *batch, const std::string &outputFolder = "",
                                  bool strict = false) {
  // Asked with no room, the call gives just the count, which sizes the vector; the second call
  // fills it and must report the same count.
  std::vector<wmh_file_id> inputs(wmh_batch_inputs(batch, nullptr, 0));
  EXPECT_EQ(wmh_batch_inputs(batch, inputs.data(), inputs.size()), inputs.size());
  // Holds pointers into outputFolder and inputs, so both have to outlive the writing made from it;
  // they last until this function returns.
  const wmh_batch_writing_options how{outputFolder.empty() ? nullptr : outputFolder.c_str(),
                                      inputs.data(), inputs.size(), WMH_OUTPUT_SWEEP};
  wmh_batch_writing *writing = nullptr;
  EXPECT_EQ(wmh_batch_writing_new(&how, &writing, nullptr), WMH_OK);
  std::vector<Converted> done;
  for (size_t i = 0; i < wmh_batch_size(batch); ++i) {
    wmh_batch_entry entry{};
    EXPECT_EQ(wmh_batch_entry_at(batch, i, &entry, nullptr), WMH_OK);
    // An entry that the plan has already failed or skipped is not converted. Its report line comes
    // from the plan, so done keeps one element per entry, in plan order.
    if (entry.status != WMH_BATCH_PENDING) {
      wmh_buffer line{};
      EXPECT_EQ(wmh_batch_entry_line(batch, i, &line, nullptr), WMH_OK);
      // The line is copied by its size before its buffer is freed.
      done.push_back(
          {entry.status, std::string(line.data, line.size), entry.reason, "", {}, false, {}});
      wmh_buffer_free(&line);
      continue;
    }
    wmh_convert_options options{};
    options.format = WMH_FORMAT_TEXT;
    wmh_batch_record record{};
    // The verdict carries its own size, which is filled in before the library is handed the
    // record.
    record.verdict.struct_size = sizeof record.verdict;
    wmh_error error{};
    // WMH_OK means that the call did its work, not that the document was converted. A document
    // refused in strict mode also returns WMH_OK and shows its failure in record.status.
    EXPECT_EQ(
        wmh_batch_convert(Module(), &entry, &options, strict ? 1 : 0, writing, &record, &error),
        WMH_OK)
        << error.message;
    // Built from pointer and size, so the text need not end in a NUL. The copies must be made
    // before wmh_batch_record_free below.
    const auto text = [](const wmh_buffer &b) { return std::string(b.data, b.size); };
    std::optional<wmh_file_id> written;
    if (record.has_written != 0) written = record.written;
    done.push_back({record.status, text(record.line), text(record.reason), text(record.warning),
                    record.verdict, record.judged != 0, written});
    wmh_batch_record_free(&record);
  }
  wmh_batch_writing_free(writing);
  return done;
}

// GoogleTest builds a new fixture for each test, so each starts with its own dir and no files of
// another test.
class Batch : public ::testing::Test {
 protected:
  // Makes the parent folders first, so a test can name a nested path directly. Without bytes the
  // file is a copy of Memo().
  std::string Put(const std::string &name, const Bytes &bytes = Memo()) const {
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    return dir.Put(name, bytes);
  }
  std::string At(const std::string &name) const { return dir.File(name); }
  TempDir dir;
};

TEST_F(Batch, OutputsMirrorTheInputsBelowTheFolderTheyShare) {
  Put("in/a/one.wm");
  Put("in/b/two.WM");
  Put("in/b/notes.txt");  // not a document's name: not listed
  Put("in/b/c/three.wm");
  Put("other/four.wm");
  const std::string out = At("out");
  // One folder keeps its own layout; a file beside it moves the shared folder up.
  EXPECT_EQ(Plan({At("in")}, {out}),
            (std::vector<Entry>{{At("in/a/one.wm"), out + "/a/one.txt", "", 0, false},
                                {At("in/b/c/three.wm"), out + "/b/c/three.txt", "", 0, false},
                                {At("in/b/two.WM"), out + "/b/two.txt", "", 0, false}}));
  EXPECT_EQ(Plan({At("in/b"), At("other/four.wm")}, {out, false, WMH_FORMAT_HTML}),
            (std::vector<Entry>{{At("in/b/c/three.wm"), out + "/in/b/c/three.html", "", 0, false},
                                {At("in/b/two.WM"), out + "/in/b/two.html", "", 0, false},
                                {At("other/four.wm"), out + "/other/four.html", "", 0, false}}));
  // Without an output folder each output lies beside its input.
  EXPECT_EQ(Plan({At("in/b")}, {}),
            (std::vector<Entry>{{At("in/b/c/three.wm"), At("in/b/c/three.txt"), "", 0, false},
                                {At("in/b/two.WM"), At("in/b/two.txt"), "", 0, false}}));
}

TEST_F(Batch, CollisionsAndOutputsOverInputsFailAndTheRestGoOn) {
  // The two names differ only in case, yet both lead to X.txt. The file system must tell case
  // apart, or the second Put would overwrite the first and no collision would arise.
  Put("in/X.wm");
  Put("in/X.WM");
  Put("in/kept.wm");
  Put("in/linked.wm");
  fs::create_symlink("linked.wm", At("in/linked.txt"));  // the output is a link to an input
  // Given by name below, this file is planned in spite of its ending. Its text output would have
  // the same name, so it would replace itself.
  Put("old.txt");
  const std::vector<Entry> plan = Plan({At("in"), At("old.txt")});
  // Four documents from the folder and old.txt. The link linked.txt is not listed, as its name is
  // not a document's.
  ASSERT_EQ(plan.size(), 5u);
  // Joins status and reason into one string, so one comparison checks both. An entry with status 0
  // and no reason gives "0 " with its trailing space.
  const auto reasonOf = [&plan](const std::string &input) {
    for (const Entry &e : plan) {
      if (e.input == input) return std::to_string(e.status) + " " + e.reason;
    }
    return std::string("not planned");
  };
  EXPECT_EQ(reasonOf(At("in/X.WM")),
            "2 its output " + At("in/X.txt") + " would also be that of " + At("in/X.wm"));
  EXPECT_EQ(reasonOf(At("in/X.wm")),
            "2 its output " + At("in/X.txt") + " would also be that of " + At("in/X.WM"));
  EXPECT_EQ(reasonOf(At("in/linked.wm")),
            "2 its output " + At("in/linked.txt") + " would replace an input");
  EXPECT_EQ(reasonOf(At("old.txt")), "2 its output " + At("old.txt") + " would replace an input");
  EXPECT_EQ(reasonOf(At("in/kept.wm")), "0 ");
}

TEST_F(Batch, AnInputGivenTwiceIsPlannedOnce) {
  Put("in/a/one.wm");
  Put("in/two.wm");
  const std::string relative = fs::relative(At("in"), fs::current_path()).string();
  // Four inputs name two files: the folder twice, absolute and relative, then each file again, one
  // through "/./a/../". The folder a has to exist for that last path to resolve.
  const std::vector<Entry> plan =
      Plan({At("in"), relative, At("in/a/one.wm"), At("in") + "/./a/../two.wm"}, {At("out")});
  ASSERT_EQ(plan.size(), 2u) << ::testing::PrintToString(plan);
  EXPECT_EQ(plan[0].input, At("in/a/one.wm"));
  EXPECT_EQ(plan[1].input, At("in/two.wm"));
  EXPECT_EQ(plan[0].status, WMH_BATCH_PENDING);
  EXPECT_EQ(plan[1].status, WMH_BATCH_PENDING);
}

TEST_F(Batch, EntriesThatCannotBeConvertedAreReportedWithTheirReason) {
  Put("in/good.wm");
  fs::create_symlink("nowhere.wm", At("in/gone.wm"));
  // Each of the two links points at the other, so following either never reaches a file. They are
  // expected to give the same reason as the dangling link above.
  fs::create_symlink("loop-b.wm", At("in/loop-a.wm"));
  fs::create_symlink("loop-a.wm", At("in/loop-b.wm"));
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so it has to be
  // recognised by its file type rather than by reading it.
  ASSERT_EQ(mkfifo(At("in/pipe.wm").c_str(), 0600), 0);
  wmh_batch *batch = PlanOf({At("in"), At("missing.wm")}, {At("out")});
  const std::vector<Converted> done = ConvertAll(batch);
  wmh_batch_free(batch);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"gone.wm", "a broken symbolic link"},     {"good.wm", ""},
      {"loop-a.wm", "a broken symbolic link"},   {"loop-b.wm", "a broken symbolic link"},
      {"pipe.wm", "not a regular file: a FIFO"}, {"missing.wm", "No such file or directory"},
  };
  ASSERT_EQ(done.size(), expected.size());
  // Results are matched to the expected names by position, so the order of the entries is tested
  // too: those of the folder by name, then the missing file.
  for (size_t i = 0; i < done.size(); ++i) {
    const auto &[name, reason] = expected[i];
    EXPECT_NE(done[i].line.find(name), std::string::npos) << done[i].line;
    if (reason.empty()) {
      EXPECT_EQ(done[i].status, WMH_BATCH_CONVERTED) << done[i].line;
    } else {
      EXPECT_EQ(done[i].status, WMH_BATCH_FAILED) << done[i].line;
      EXPECT_NE(done[i].reason.find(reason), std::string::npos) << done[i].line;
    }
  }
}

TEST_F(Batch, AFolderThatCannotBeReadIsAFailedEntry) {
  Put("in/good.wm");
  Put("in/closed/hidden.wm");
  ASSERT_EQ(chmod(At("in/closed").c_str(), 0), 0);
  // Root reads any folder: the plan is made by a child that has given that up.
  for (const std::string &folder : {At(""), At("in")}) chmod(folder.c_str(), 0755);
  // Giving up root cannot be undone in the process that does it, so a child does it and the test
  // process keeps its rights for the cleanup.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after setuid the process would no longer have the right
    // to change it. A run that is not root skips both calls.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    const std::vector<Entry> plan = Plan({At("in")});
    // A failed GoogleTest check in the child would be recorded only in the child's memory, so the
    // result is gathered in one bool and travels back as the exit code.
    const bool reported = plan.size() == 2 && plan[0].input == At("in/closed") &&
                          plan[0].status == WMH_BATCH_FAILED &&
                          plan[0].reason.find("cannot read the folder") != std::string::npos &&
                          plan[1].input == At("in/good.wm") && plan[1].status == WMH_BATCH_PENDING;
    // _exit ends the child at once, without the exit handlers and buffered output it inherited
    // from the test program.
    _exit(reported ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Gives the owner access again, without which the folder's contents could not be listed or
  // removed by an ordinary user.
  chmod(At("in/closed").c_str(), 0700);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the folder was not reported, 3: no other user";
}

TEST_F(Batch, AnExistingOutputIsSkippedOrReplaced) {
  Put("in/done.wm");
  Put("in/new.wm");
  Put("out/done.txt", Bytes{'x'});
  const std::vector<Entry> skipping = Plan({At("in")}, {At("out"), true});
  EXPECT_EQ(skipping, (std::vector<Entry>{
                          {At("in/done.wm"), At("out/done.txt"), At("out/done.txt") + " exists",
                           WMH_BATCH_SKIPPED, false},
                          {At("in/new.wm"), At("out/new.txt"), "", WMH_BATCH_PENDING, false}}));
  const std::vector<Entry> replacing = Plan({At("in")}, {At("out"), false});
  // The same entry that was skipped above is now pending with replaces set, which is how a plan
  // announces that a file will be overwritten.
  EXPECT_EQ(replacing[0], (Entry{At("in/done.wm"), At("out/done.txt"), "", 0, true}));
}

TEST_F(Batch, ReportLinesAndOutputsAreTheProgramsAndStrictFailsTheDamaged) {
  const Bytes memo = Memo();
  Put("in/a/memo.wm");
  // Cuts the document at byte 700. The verdict checked below gives offset 673, so 27 bytes follow
  // that offset before the input ends.
  Put("in/cut.wm", Bytes(memo.begin(), memo.begin() + 700));
  Put("in/notes.wm", Bytes{'n', 'o', 't', 'e', 's', '\n'});
  Put("in/X.wm");
  Put("in/X.WM");
  fs::create_symlink("nowhere.wm", At("in/gone.wm"));
  Put("out/a/memo.txt", Bytes{'o', 'l', 'd'});  // replaced, and counted so
  const std::string report = At("report.jsonl");
  // The program runs first and its report and text are kept. The library then converts the same
  // inputs, and the two results are compared.
  Program("convert -t text -o " + At("out") + " --report " + report + " " + At("in"));
  std::ifstream read(report);
  std::stringstream programs;
  programs << read.rdbuf();
  ASSERT_FALSE(programs.str().empty());
  const std::string programsMemo = Program("text " + At("in/a/memo.wm"));

  // Puts the output folder back as it was before the program ran, old memo.txt included. Otherwise
  // the library would find the program's outputs and its lines would report other replacements.
  fs::remove_all(At("out"));
  Put("out/a/memo.txt", Bytes{'o', 'l', 'd'});
  wmh_batch *batch = PlanOf({At("in")}, {At("out")});
  const std::vector<Converted> done = ConvertAll(batch, At("out"));
  std::string lines;
  for (const Converted &c : done) lines += c.line;
  // The lines are joined in plan order and compared as one string, so content, order and line ends
  // must all agree, also for entries that were never converted.
  EXPECT_EQ(lines, programs.str());
  std::ifstream written(At("out/a/memo.txt"));
  std::stringstream memoText;
  memoText << written.rdbuf();
  EXPECT_EQ(memoText.str(), programsMemo);
  for (const Converted &c : done) {
    if (c.line.find("cut.wm") != std::string::npos) {
      EXPECT_EQ(c.status, WMH_BATCH_CONVERTED);
      EXPECT_TRUE(c.judged);
      EXPECT_EQ(c.verdict.kind, WMH_VERDICT_DAMAGED);
      EXPECT_EQ(c.verdict.offset, 673);
      // Without strict the document is still converted and the verdict's text becomes a warning;
      // with strict the same text becomes the reason of the failure.
      EXPECT_EQ(c.warning, c.verdict.text);
      EXPECT_NE(c.line.find("\"warning\":\"ends inside a record"), std::string::npos) << c.line;
    }
    if (c.line.find("notes.wm") != std::string::npos) {
      EXPECT_TRUE(c.judged);
      EXPECT_EQ(c.verdict.reason, WMH_REASON_NO_FORMAT_RECORD);
    }
  }

  // Strict: the damaged document fails with its verdict, and leaves no output.
  fs::remove_all(At("out"));
  // The same plan is converted a second time with a new writing, after its outputs were removed,
  // so the batch may be freed only after this call.
  const std::vector<Converted> strict = ConvertAll(batch, At("out"), true);
  wmh_batch_free(batch);
  for (const Converted &c : strict) {
    if (c.line.find("cut.wm") == std::string::npos) continue;
    EXPECT_EQ(c.status, WMH_BATCH_FAILED);
    EXPECT_EQ(c.reason, c.verdict.text);
    EXPECT_FALSE(fs::exists(At("out/cut.txt")));
  }
}

// The planned outputs are written by the one output writer, with its rules:
// no link followed at an output's name nor below the output folder, a new
// output with its input's mode less the umask, the written file's identity
// in the record; and the report opened so that it replaces no input and no
// output, whatever link leads to one.
TEST_F(Batch, PlannedOutputsGoThroughTheOutputWriter) {
  Put("in/private.wm");
  chmod(At("in/private.wm").c_str(), 0640);
  Put("in/linked.wm");
  Put("in/sub/deep.wm");
  Put("elsewhere/target", Bytes{'k', 'e', 'e', 'p'});
  fs::create_directories(At("out"));
  // A link at the very name of an output. Writing through it would change target, whose content
  // "keep" is checked later.
  fs::create_symlink(At("elsewhere/target"), At("out/linked.txt"));
  // Here a folder on the way to the output is the link: out/sub/deep.txt would really land in
  // elsewhere.
  fs::create_symlink(At("elsewhere"), At("out/sub"));
  // The umask belongs to the whole process, so it is put back right after the conversion, before
  // any check can leave the test early.
  const mode_t umask_before = umask(027);
  wmh_batch *batch = PlanOf({At("in")}, {At("out")});
  const std::vector<Converted> done = ConvertAll(batch, At("out"));
  umask(umask_before);
  ASSERT_EQ(done.size(), 3u);
  // Finds a result by the start of its report line, which opens with the input's path. The path is
  // compared unescaped, so it must hold no character that JSON escapes. Falling back to
  // done.front() is possible because the size was asserted above.
  const auto of = [&](const std::string &name) -> const Converted & {
    for (const Converted &c : done) {
      if (c.line.rfind("{\"input\":\"" + At(name) + "\"", 0) == 0) return c;
    }
    ADD_FAILURE() << name << " has no record";
    return done.front();
  };
  const Converted &linked = of("in/linked.wm");
  const Converted &priv = of("in/private.wm");
  const Converted &deep = of("in/sub/deep.wm");
  EXPECT_EQ(linked.status, WMH_BATCH_FAILED);
  EXPECT_EQ(linked.reason.rfind(At("out/linked.txt") + ": ", 0), 0u) << linked.reason;
  EXPECT_EQ(deep.status, WMH_BATCH_FAILED) << deep.line;
  EXPECT_FALSE(fs::exists(At("elsewhere/deep.txt")));
  std::ifstream kept(At("elsewhere/target"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
  ASSERT_EQ(priv.status, WMH_BATCH_CONVERTED) << priv.line;
  struct stat info {};
  ASSERT_EQ(stat(At("out/private.txt").c_str(), &info), 0);
  // The mask 027 removes group write and all rights of others. The input's 0640 has none of these,
  // so the expected mode is 0640 unchanged.
  EXPECT_EQ(info.st_mode & 0777, 0640u & ~027u);
  ASSERT_TRUE(priv.written.has_value());
  EXPECT_EQ(priv.written->inode, static_cast<uint64_t>(info.st_ino));
  EXPECT_FALSE(linked.written.has_value());

  // The report: through a link to an output, at an input, or at an output
  // refused before anything is made; elsewhere opened, the outputs protected.
  fs::create_symlink(At("out/private.txt"), At("to-output.jsonl"));
  // The path out/linked.txt is refused although its conversion failed: being a planned output is
  // enough, whether or not it was written.
  for (const std::string &bad :
       {At("to-output.jsonl"), At("in/private.wm"), At("out/linked.txt"), At("out/private.txt")}) {
    wmh_output *report = nullptr;
    wmh_error error{};
    EXPECT_EQ(wmh_batch_report_open(batch, bad.c_str(), &report, &error), WMH_ERR_OUTPUT) << bad;
    EXPECT_EQ(report, nullptr);
    EXPECT_NE(std::string(error.message).find("the report would replace"), std::string::npos)
        << error.message;
  }
  wmh_output *report = nullptr;
  ASSERT_EQ(wmh_batch_report_open(batch, At("report.jsonl").c_str(), &report, nullptr), WMH_OK);
  // The identity recorded at conversion tells the report which file it must not replace. It is
  // passed before the commit, and dereferencing written relies on the has_value assertion above.
  EXPECT_EQ(wmh_output_protect(report, &*priv.written, 1, nullptr), WMH_OK);
  EXPECT_EQ(wmh_output_write(report, priv.line.data(), priv.line.size(), nullptr), WMH_OK);
  EXPECT_EQ(wmh_output_commit(report, nullptr), WMH_OK);
  wmh_output_free(report);
  // Checked after the commit, when the report must stand under its own name with exactly the bytes
  // of the one line written.
  EXPECT_EQ(fs::file_size(At("report.jsonl")), priv.line.size());
  wmh_batch_free(batch);
}

}  // namespace
}  // namespace wmhtest
