// The program's odt and docx commands and convert -t odt|docx: one document
// however it is asked for, its title and character set as given, no
// document on a terminal unless asked for, and errors as for the other
// commands: one line, status 2, no output file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "common/status.h"
#include "export_test_support.h"
#include "tool_harness.h"

namespace {

using wmhost::testing::Xml;
using wmhost::testing::ZipPart;
using wmtool::testing::ChildOptions;
using wmtool::testing::ProgramRun;
using wmtool::testing::ReadFile;
using wmtool::testing::RunProgram;
using wmtool::testing::TempDir;

const char *const kFormats[] = {"odt", "docx"};

// The part that carries the title, and the one that carries the text.
std::string MetadataPart(const std::string &format) {
  return format == "odt" ? "meta.xml" : "docProps/core.xml";
}
std::string TextPart(const std::string &format) {
  return format == "odt" ? "content.xml" : "word/document.xml";
}

class ProgramExport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Put("memo.wm", wmtool::testing::Write(ReadFile(WORDMARC_SAMPLES_SOURCE_DIR "/memo.wms")));
    dir.Put("notes.txt", std::string("not a document\n"));
  }
  TempDir dir;
  const std::string memo = dir.File("memo.wm");
};

TEST_F(ProgramExport, EveryWayToTheDocumentGivesTheSameBytes) {
  for (const std::string format : kFormats) {
    SCOPED_TRACE(format);
    const std::string file = dir.File("out." + format);
    const ProgramRun toFile = RunProgram({format, memo, "-o", file});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.err + toFile.out, "");
    const std::string document = ReadFile(file);
    EXPECT_EQ(Xml(ZipPart(document, MetadataPart(format))).Value("//dc:title"), "memo.wm");
    // Standard output that is no terminal takes the document, with or
    // without -o -; convert writes the same beside the input's name.
    EXPECT_TRUE(RunProgram({format, memo}).out == document);
    EXPECT_TRUE(RunProgram({format, memo, "-o", "-"}).out == document);
    const ProgramRun batch = RunProgram({"convert", "-t", format, "-o", dir.File("batch"), memo});
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_TRUE(ReadFile(dir.File("batch/memo." + format)) == document);
    // From standard input, the title says so; --title gives another.
    const ProgramRun piped = RunProgram({format, "-"}, memo);
    EXPECT_EQ(Xml(ZipPart(piped.out, MetadataPart(format))).Value("//dc:title"), "standard input");
    EXPECT_TRUE(ZipPart(piped.out, TextPart(format)) == ZipPart(document, TextPart(format)));
    const ProgramRun titled = RunProgram({format, memo, "--title", "Budget, Q2"});
    EXPECT_EQ(Xml(ZipPart(titled.out, MetadataPart(format))).Value("//dc:title"), "Budget, Q2");
    // The memo's byte 0xBC is a quarter in latin1, a box corner in cp437.
    EXPECT_NE(ZipPart(document, TextPart(format)).find("5\u00BC inch"), std::string::npos);
    const ProgramRun cp437 = RunProgram({format, memo, "--charset", "cp437"});
    EXPECT_NE(ZipPart(cp437.out, TextPart(format)).find("5\u255D inch"), std::string::npos);
  }
}

TEST_F(ProgramExport, NoDocumentOnATerminalUnlessAskedFor) {
  int master = -1, terminal = -1;
  ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  fcntl(master, F_SETFL, O_NONBLOCK);
  const auto seen = [master] {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    return bytes;
  };
  ChildOptions options;
  options.stdoutFd = terminal;
  for (const std::string format : kFormats) {
    SCOPED_TRACE(format);
    const ProgramRun refused = RunProgram({format, memo}, options);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "wordmarc: " + format +
                               ": writes no document to a terminal: give -o FILE, or -o - to "
                               "insist\n");
    EXPECT_EQ(seen(), "");
    const ProgramRun insisted = RunProgram({format, memo, "-o", "-"}, options);
    EXPECT_EQ(insisted.status, 0) << insisted.err;
    EXPECT_EQ(seen().substr(0, 4), "PK\x03\x04");
  }
  close(master);
  close(terminal);
}

TEST_F(ProgramExport, ErrorsAreOneLineWithStatusTwoAndLeaveNoFile) {
  for (const std::string format : kFormats) {
    SCOPED_TRACE(format);
    const std::string out = dir.File("out." + format);
    const std::string missing = dir.File("missing.wm");
    const struct {
      std::vector<std::string> args;
      std::vector<std::string> environment;
      std::string message;
    } cases[] = {
        {{format, dir.File("notes.txt"), "-o", out},
         {},
         dir.File("notes.txt") + ": " + wmhost::kNotADocument},
        {{format, missing, "-o", out}, {}, missing + ": No such file or directory"},
        {{format, memo, "-o", memo},
         {},
         memo + ": is the input " + memo + " itself; it is not written over"},
        {{format, memo, "-o", dir.File("no/such/folder/out")},
         {},
         dir.File("no/such/folder/out") + ": No such file or directory"},
        {{format, memo, "-o", "/dev/full"}, {}, memo + ": No space left on device"},
        {{format, memo, "-o", out},
         {"TMPDIR=" + dir.File("nowhere")},
         memo + ": cannot make a temporary file in " + dir.File("nowhere") +
             ": No such file or directory"},
        {{format, memo, "--title"},
         {},
         format + ": option '--title' needs a value (see 'wordmarc " + format + " --help')"},
    };
    for (const auto &c : cases) {
      ChildOptions options;
      options.environment = c.environment;
      const ProgramRun run = RunProgram(c.args, options);
      EXPECT_EQ(run.status, 2) << c.message;
      EXPECT_EQ(run.err, "wordmarc: " + c.message + "\n");
      EXPECT_EQ(run.out, "");
      // Neither the output nor a temporary file of the program is left.
      EXPECT_EQ(dir.List(), (std::vector<std::string>{"memo.wm", "notes.txt"})) << c.message;
    }
  }
}

}  // namespace
