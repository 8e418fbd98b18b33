// convert: where each output goes, inputs that would collide or be written
// over, resuming with --skip-existing, the summary, the report, and the
// progress bar on a narrow terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "batch_progress.h"
#include "tool_harness.h"

namespace wmtool::testing {
namespace {

namespace fs = std::filesystem;

// Every test starts from two documents with different contents, so an output that came from the
// wrong input shows up by its text and not just by its name.
class Batch : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a test may use these bytes freely. As text,
  // doc reads "hello", a tab, "world" and a newline; other has a form feed on a line of its own
  // where {page} stands.
  void SetUp() override {
    doc = Write("hello{tab}world");
    other = Write("another document\n{page}\nits second page");
  }
  // The encoded documents are kept in memory and not on disk. A test puts them under whatever
  // names it needs, since the names and folders are what these tests vary.
  std::vector<uint8_t> doc, other;
};

// A plain substring search, for output that also carries text a test cannot predict, such as the
// time taken in the summary. It says nothing about the order or the number of matches, so tests
// that care about the end of a line include the newline in the part.
bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Covers the three ways inputs are named: single files, several folders and one folder. How much
// of an input's path is kept under -o depends on which of these it is.
TEST_F(Batch, EqualNamesInDifferentFoldersStayApart) {
  TempDir in, out;
  in.Put("a/doc.wm", doc);
  in.Put("b/doc.wm", other);
  in.Put("x/docs/same.wm", doc);
  in.Put("y/docs/same.wm", other);
  // Files of two folders: each keeps its folder under -o.
  const ProgramRun files = RunProgram(
      {"convert", "-t", "text", "-o", out.path(), in.File("a/doc.wm"), in.File("b/doc.wm")});
  EXPECT_EQ(files.status, 0) << files.err;
  // The listing is compared whole, so a missing file and an extra one both fail here.
  EXPECT_EQ(out.List(), (std::vector<std::string>{"a/doc.txt", "b/doc.txt"}));
  // Both inputs are called doc.wm, so the contents are what prove that a/doc.txt was made from
  // a/doc.wm and not from its namesake.
  EXPECT_EQ(ReadFile(out.File("a/doc.txt")), "hello\tworld\n");
  EXPECT_EQ(ReadFile(out.File("b/doc.txt")), "another document\n\f\nits second page\n");
  EXPECT_TRUE(Contains(files.err, "converted 2 of 2 files")) << files.err;
  // Two trees with the same names below them.
  TempDir out2;
  // Both arguments end in the same folder name, docs, so that name alone would not keep them
  // apart. The outputs therefore start one level higher, at x and y.
  const ProgramRun trees = RunProgram(
      {"convert", "-t", "html", "-o", out2.path(), in.File("x/docs"), in.File("y/docs")});
  EXPECT_EQ(trees.status, 0) << trees.err;
  EXPECT_EQ(out2.List(), (std::vector<std::string>{"x/docs/same.html", "y/docs/same.html"}));
  // One tree: its own layout under -o, as before.
  TempDir out3;
  // With a single folder there is nothing to tell apart: paths start below the folder given, and
  // its own name does not appear in the output.
  const ProgramRun tree = RunProgram({"convert", "-t", "text", "-o", out3.path(), in.path()});
  EXPECT_EQ(tree.status, 0) << tree.err;
  EXPECT_EQ(out3.List(), (std::vector<std::string>{"a/doc.txt", "b/doc.txt", "x/docs/same.txt",
                                                   "y/docs/same.txt"}));
}

// X.wm and X.WM differ only in the case of the extension, and both turn into X.txt. The test needs
// a file system that distinguishes case, since otherwise the second Put would replace the first
// file.
TEST_F(Batch, InputsThatWouldShareAnOutputFailBeforeAnythingIsWritten) {
  TempDir in, out;
  in.Put("X.wm", doc);
  in.Put("X.WM", other);
  in.Put("Y.wm", doc);
  in.Put("X.txt", std::string("an earlier file, to keep\n"));
  // The first pass writes beside the inputs and the second into a folder. The first leaves Y.txt
  // in the input folder, but a .txt name is not picked up from a folder, so the second pass still
  // counts three files.
  for (const bool toFolder : {false, true}) {
    std::vector<std::string> args = {"convert", "-t", "text"};
    if (toFolder) args.insert(args.end(), {"-o", out.path()});
    args.push_back(in.path());
    const ProgramRun run = RunProgram(args);
    // Status 1 means that some files failed while the run itself went through to its end.
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string target = toFolder ? out.File("X.txt") : in.File("X.txt");
    // Neither file wins the name. Both are refused, and each message names the other file, so the
    // user can see the pair from either side.
    EXPECT_TRUE(Contains(run.err, "wordmarc: " + in.File("X.WM") + ": its output " + target +
                                      " would also be that of " + in.File("X.wm") + "\n"))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "wordmarc: " + in.File("X.wm") + ": its output " + target +
                                      " would also be that of " + in.File("X.WM") + "\n"));
    // Three documents are found, X.wm, X.WM and Y.wm, and Y.wm alone is converted: 1 of 3, with 2
    // failed.
    EXPECT_TRUE(Contains(run.err, "converted 1 of 3 files (")) << run.err;
    EXPECT_TRUE(Contains(run.err, "; 2 failed\n")) << run.err;
    // In the first pass this file is the very target in dispute, so it would lose its text if
    // either of the two were written before the clash was noticed.
    EXPECT_EQ(ReadFile(in.File("X.txt")), "an earlier file, to keep\n");
    EXPECT_FALSE(Exists(out.File("X.txt")));
    // A clash stops the files that take part in it and no others: Y.wm is converted in both
    // passes.
    EXPECT_EQ(ReadFile(toFolder ? out.File("Y.txt") : in.File("Y.txt")), "hello\tworld\n");
  }
}

// Three ways an output can land on an input: it is the input itself, it is another input, or it is
// a symbolic link that leads to another input. In all three the inputs must come through byte for
// byte.
TEST_F(Batch, NeverWritesOverAnInput) {
  TempDir in;
  in.Put("ci/old.txt", doc);  // a document whose name already ends in .txt
  in.Put("pair.wm", doc);
  in.Put("pair.txt", other);  // converted as well: it and pair.wm would write pair.txt
  in.Put("linked.wm", doc);
  in.Put("target.wm", other);
  // The link target is relative, so it resolves inside the same folder. The output of linked.wm
  // would be linked.txt, and writing through that link would change target.wm.
  ASSERT_EQ(symlink("target.wm", in.File("linked.txt").c_str()), 0);
  // Files named one by one are taken whatever their extension, which is how the .txt documents get
  // into the batch. In a folder they would be passed over.
  const ProgramRun run =
      RunProgram({"convert", "-t", "text", in.File("ci/old.txt"), in.File("pair.wm"),
                  in.File("pair.txt"), in.File("linked.wm"), in.File("target.wm")});
  EXPECT_EQ(run.status, 1) << run.err;
  for (const char *name : {"ci/old.txt", "linked.wm"}) {
    const std::string output = fs::path(in.File(name)).replace_extension(".txt").string();
    EXPECT_TRUE(Contains(run.err, "wordmarc: " + in.File(name) + ": its output " + output +
                                      " would replace an input\n"))
        << name << "\n"
        << run.err;
  }
  // Two refusals fit pair.wm, since pair.txt is an input and also the output of another input. The
  // shared output is the one reported.
  EXPECT_TRUE(Contains(run.err, "wordmarc: " + in.File("pair.wm") + ": its output " +
                                    in.File("pair.txt") + " would also be that of " +
                                    in.File("pair.txt") + "\n"))
      << run.err;
  // The files are compared inside EXPECT_TRUE, which keeps the raw document bytes out of the
  // failure message.
  EXPECT_TRUE(ReadFile(in.File("ci/old.txt")) == std::string(doc.begin(), doc.end()));
  EXPECT_TRUE(ReadFile(in.File("pair.txt")) == std::string(other.begin(), other.end()));
  EXPECT_TRUE(ReadFile(in.File("target.wm")) == std::string(other.begin(), other.end()));
  // target.wm is the one that converts, to target.txt. The other four, old.txt, linked.wm, pair.wm
  // and pair.txt, are refused.
  EXPECT_TRUE(Contains(run.err, "converted 1 of 5 files")) << run.err;
}

// The two runs depend on their order: the first must leave notes.txt in place so that the second
// has an existing output to replace.
TEST_F(Batch, SkipExistingKeepsOutputsThatExistAndSaysSo) {
  TempDir in;
  in.Put("notes.wm", doc);
  in.Put("fresh.wm", other);
  in.Put("notes.txt", std::string("my own notes\n"));
  const ProgramRun skip = RunProgram(
      {"convert", "-t", "text", "--skip-existing", in.File("notes.wm"), in.File("fresh.wm")});
  // A skipped file is not a failure, so the status stays 0 although one of the two was not
  // converted.
  EXPECT_EQ(skip.status, 0) << skip.err;
  EXPECT_EQ(ReadFile(in.File("notes.txt")), "my own notes\n");
  EXPECT_TRUE(Exists(in.File("fresh.txt")));
  EXPECT_TRUE(Contains(skip.err, "wordmarc: " + in.File("notes.wm") +
                                     ": skipped: " + in.File("notes.txt") + " exists\n"))
      << skip.err;
  // The byte count is the size of the converted inputs, not of the outputs. Here that is fresh.wm
  // alone, because the skipped notes.wm adds nothing.
  EXPECT_TRUE(Contains(skip.err, "converted 1 of 2 files (" +
                                     FormatBytes(static_cast<double>(other.size())) + ") in "))
      << skip.err;
  EXPECT_TRUE(Contains(skip.err, "; 1 skipped\n")) << skip.err;
  // Without it an existing output is replaced, and the summary says how many were.
  const ProgramRun replace = RunProgram({"convert", "-t", "text", in.File("notes.wm")});
  EXPECT_EQ(replace.status, 0) << replace.err;
  EXPECT_EQ(ReadFile(in.File("notes.txt")), "hello\tworld\n");
  EXPECT_TRUE(Contains(replace.err, "converted 1 of 1 files (")) << replace.err;
  // The newline straight after the count shows that nothing was skipped or failed in this run.
  EXPECT_TRUE(Contains(replace.err, "; 1 replaced\n")) << replace.err;
}

// One batch with all three outcomes: good.wm and sub/also.wm are converted, done.wm is skipped and
// sub/broken.wm fails. The summary and the report must agree on them.
TEST_F(Batch, SummaryCountsConvertedBytesAndListsTheFailuresAndTheReportTellsAll) {
  TempDir in, out;
  in.Put("good.wm", doc);
  in.Put("sub/also.wm", other);
  in.Put("sub/broken.wm", std::string(5000, 'x'));  // refused: its bytes are not counted
  in.Put("done.wm", doc);
  // The output folder is set up beforehand so that it already holds done.txt, the file that makes
  // --skip-existing pass over done.wm.
  fs::create_directories(out.File(""));
  out.Put("done.txt", std::string("kept\n"));
  const std::string report = out.File("report.jsonl");
  const ProgramRun run = RunProgram({"convert", "-t", "text", "-o", out.path(), "--skip-existing",
                                     "--report", report, in.path()});
  EXPECT_EQ(run.status, 1) << run.err;
  // The sum covers the two converted inputs. Neither the 5000 bytes of the broken file nor the
  // skipped document belongs in it.
  const std::string bytes = FormatBytes(static_cast<double>(doc.size() + other.size()));
  EXPECT_TRUE(Contains(run.err, "converted 2 of 4 files (" + bytes + ") in ")) << run.err;
  // The counts come in a fixed order, skipped before failed, and the list of failures follows on
  // lines of its own, with the reason repeated there.
  EXPECT_TRUE(Contains(run.err, "; 1 skipped; 1 failed\nfailed files:\n  " +
                                    in.File("sub/broken.wm") +
                                    ": not a WordMARC document: no format record found\n"))
      << run.err;
  const std::string lines = ReadFile(report);
  // The newline is added to the wanted text, so a record with further fields after the closing
  // brace of the expected one does not match.
  const auto has = [&](const std::string &line) {
    EXPECT_TRUE(Contains(lines, line + "\n")) << line << "\n" << lines;
  };
  // The fields depend on the status: a skipped or failed record carries a reason, a converted one
  // carries bytes and replaced.
  has("{\"input\":\"" + in.File("done.wm") + "\",\"output\":\"" + out.File("done.txt") +
      "\",\"status\":\"skipped\",\"reason\":\"" + out.File("done.txt") + " exists\"}");
  has("{\"input\":\"" + in.File("good.wm") + "\",\"output\":\"" + out.File("good.txt") +
      "\",\"status\":\"converted\",\"bytes\":" + std::to_string(doc.size()) +
      ",\"replaced\":false}");
  has("{\"input\":\"" + in.File("sub/also.wm") + "\",\"output\":\"" + out.File("sub/also.txt") +
      "\",\"status\":\"converted\",\"bytes\":" + std::to_string(other.size()) +
      ",\"replaced\":false}");
  has("{\"input\":\"" + in.File("sub/broken.wm") + "\",\"output\":\"" + out.File("sub/broken.txt") +
      "\",\"status\":\"failed\",\"reason\":\"not a WordMARC document: no format record found\"}");
  // One line for each of the four inputs, and no header or closing line, so a reader can treat
  // every line as a record.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
  EXPECT_EQ(ReadFile(out.File("done.txt")), "kept\n");
}

TEST_F(Batch, AnUnusableOutputFolderIsOneErrorUpFront) {
  TempDir in, where;
  in.Put("a.wm", doc);
  in.Put("b.wm", doc);
  where.Put("file", std::string("not a folder\n"));
  // The first target is a plain file and the second lies below one. Neither can become a folder,
  // and the system gives the same reason for both.
  for (const std::string &target : {where.File("file"), where.File("file/below")}) {
    const ProgramRun run = RunProgram({"convert", "-t", "text", "-o", target, in.path()});
    // Status 2 stands for an error that stops the run before any file is tried, unlike the 1 of a
    // batch in which files failed.
    EXPECT_EQ(run.status, 2) << target;
    // Compared whole: with two inputs waiting there is still one line, with no message per file
    // and no summary.
    EXPECT_EQ(run.err, "wordmarc: " + target + ": cannot be the output folder: Not a directory\n");
  }
  // The program must not fall back to writing beside the inputs when the folder it was given is of
  // no use.
  EXPECT_EQ(in.List(), (std::vector<std::string>{"a.wm", "b.wm"}));
}

// What a folder walk cannot read must count as a failure. If it were dropped silently, the summary
// would claim success for a tree that was converted in part.
TEST_F(Batch, BrokenLinksAndUnreadableFoldersAreReportedNotPassedOver) {
  TempDir in, out;
  in.Put("good.wm", doc);
  in.Put("locked/hidden.wm", doc);
  ASSERT_EQ(symlink("nowhere.wm", in.File("dangling.wm").c_str()), 0);
  ASSERT_EQ(symlink("nowhere.txt", in.File("dangling.txt").c_str()), 0);  // not a document's name
  // The folders readable by the user the program runs as; the one folder not.
  for (const std::string &folder : {in.path(), out.path()}) chmod(folder.c_str(), 0777);
  chmod(in.File("good.wm").c_str(), 0644);
  // Mode 0 does not hold back root, who may read any folder. That is why the program is run as
  // another user below, and why the other paths are opened up to that user first.
  chmod(in.File("locked").c_str(), 0);
  ChildOptions asOther;
  asOther.asOtherUser = true;
  ChildProgram child({"convert", "-t", "text", "-o", out.path(), in.path()}, asOther);
  const int status = child.Wait();
  // The mode is put back before the first assertion or skip that could leave the test, so the
  // folder does not stay locked on any of those ways out.
  chmod(in.File("locked").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  // Changing to another user takes privileges that even root may lack, for instance inside a
  // container. That case is skipped; the same status without root is not excused.
  if (WEXITSTATUS(status) == kCannotStart && geteuid() == 0) {
    GTEST_SKIP() << "running as the user nobody is not permitted here";
  }
  if (WEXITSTATUS(status) == kOtherUserCannotReach) {
    GTEST_SKIP() << "the user nobody cannot reach " << child.err();
  }
  EXPECT_EQ(WEXITSTATUS(status), 1) << child.err();
  EXPECT_TRUE(
      Contains(child.err(), "wordmarc: " + in.File("dangling.wm") + ": a broken symbolic link\n"))
      << child.err();
  EXPECT_TRUE(Contains(child.err(), "wordmarc: " + in.File("locked") +
                                        ": cannot read the folder: Permission denied\n"))
      << child.err();
  // The three are good.wm, the broken link dangling.wm and the locked folder, which counts once
  // since its contents cannot be seen. The link dangling.txt is not counted.
  EXPECT_TRUE(Contains(child.err(), "converted 1 of 3 files")) << child.err();
  EXPECT_EQ(out.List(), std::vector<std::string>{"good.txt"});
}

// Runs the program with its standard error on a pseudo-terminal 40 columns wide, collects
// everything written there, and measures each drawing of the bar.
TEST_F(Batch, ProgressBarNeverWrapsOnANarrowTerminal) {
  TempDir in, out;
  // Thirty good files give the bar something to redraw, and the one bad file mixes a message into
  // the same stream.
  for (int i = 0; i < 30; ++i) in.Put("doc" + std::to_string(i) + ".wm", doc);
  in.Put("bad.wm", std::string("no format record"));
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 40;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  ChildOptions options;
  options.stderrFd = slave;
  ChildProgram child({"convert", "-t", "text", "-j", "1", "-o", out.path(), in.path()}, options);
  // The parent must give up its copy of the terminal end. While any copy is open, reading from the
  // master waits for more, and the loop below would not finish.
  close(slave);
  std::string screen;
  char buffer[4096];
  // The output is read before waiting for the child, because a child that fills the terminal's
  // buffer blocks until someone reads. On Linux the read fails once the other end is closed, so
  // both 0 and -1 end the loop.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, n);
  close(master);
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << screen;
  // Every stretch the terminal shows on one row: between returns and newlines,
  // with the line-clearing sequence taken out.
  const std::string plain = std::regex_replace(screen, std::regex("\x1b\\[K"), "");
  size_t bars = 0;
  size_t start = 0;
  // The index runs one past the last character so that a final row without a return or newline is
  // measured too. A terminal turns a newline into a return and a newline, which just yields an
  // empty row here.
  for (size_t at = 0; at <= plain.size(); ++at) {
    if (at < plain.size() && plain[at] != '\r' && plain[at] != '\n') continue;
    const std::string row = plain.substr(start, at - start);
    start = at + 1;
    // Messages name long paths and may wrap; the bar is redrawn in place and must not.
    if (row.rfind("[", 0) != 0) continue;
    ++bars;
    // At most 39 characters pass on a 40-column terminal. A row that fills the last column can
    // already make the cursor move on to the next line.
    EXPECT_LT(row.size(), 40u) << row;
  }
  // Without this the test would pass when no bar was drawn at all, since the loop would have had
  // nothing to measure.
  EXPECT_GT(bars, 0u) << screen;
  EXPECT_TRUE(Contains(plain, "converted 30 of 31 files")) << screen;
}

}  // namespace
}  // namespace wmtool::testing
