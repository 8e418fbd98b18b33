// The program end to end: subcommands, options, error messages and exit
// statuses, output files written whole or not at all, and batch runs.
#include <gtest/gtest.h>

#include "tool_harness.h"

namespace wmtool::testing {
namespace {

// The reason given for a refused file, kept in one place because several commands have to report
// it in the same words.
const std::string kNotADocument = "not a WordMARC document: no format record found";

// Gives each test its own folder with three kinds of file: a source for make, a finished document,
// and plain text that the module refuses. Tests may add files or write outputs there without
// affecting one another.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sample is copied, so what a test makes from it lands in the temporary folder and not
    // among the samples.
    dir.Put("memo.wms", ReadFile(WORDMARC_SAMPLES_SOURCE_DIR "/memo.wms"));
    dir.Put("plain.wm", Write("first line\nsecond{tab}line\n{page}\nlast"));
    dir.Put("notes.txt", std::string("just some text\n"));
  }
  TempDir dir;
};

TEST_F(Program, TextOfAFileAndOfStandardInputAgree) {
  const ProgramRun file = RunProgram({"text", dir.File("plain.wm")});
  EXPECT_EQ(file.status, 0) << file.err;
  // A tab and a form feed come out as characters, and the last line gets a newline although the
  // source has none after "last".
  EXPECT_EQ(file.out, "first line\nsecond\tline\n\f\nlast\n");
  EXPECT_EQ(file.err, "");
  // The second argument of RunProgram is the file the program gets as standard input; the "-"
  // tells it to read from there.
  const ProgramRun piped = RunProgram({"text", "-"}, dir.File("plain.wm"));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, file.out);
}

TEST_F(Program, BufferSizeAndChunkedReadingDoNotChangeTheText) {
  // The run with default settings is the yardstick, so the test checks that the settings agree
  // with each other, not what the text is.
  const std::string expected = RunProgram({"text", dir.File("plain.wm")}).out;
  // Besides the smallest buffer and reading in chunks, the list covers both ways of giving a
  // value: "--buffer-kb 1" as two arguments and "--buffer-kb=1" as one.
  for (const std::vector<std::string> &options : {std::vector<std::string>{"--buffer-kb", "1"},
                                                  {"--chunked"},
                                                  {"--buffer-kb=1", "--chunked"}}) {
    std::vector<std::string> args = {"text"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir.File("plain.wm"));
    const ProgramRun run = RunProgram(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected) << options[0];
  }
}

TEST_F(Program, ChunkedTextAndHtmlAreThoseOfOneChunk) {
  // What a paging host must allow for: an indent, a region open at a
  // paragraph's end, decimal tabs over several paragraphs, breaks inside a
  // record.
  ASSERT_EQ(RunProgram({"make", dir.File("memo.wms"), "-o", dir.File("memo.wm")}).status, 0);
  dir.Put("carried.wm", Write("{format tabs 10 20; align . .}\n{indent 4}{region}shaded"
                              "\nplain{dtab}1.5{dtab}22.25\nnext{dtab}10.5{dtab}3.0\n"
                              "one{bytes 13}two{bytes 13}{indent 2}three\nfour"));
  // The memo is a realistic document; the second file packs the cases in which something begun
  // before a break still matters after it.
  for (const char *name : {"memo.wm", "carried.wm"}) {
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"text"}, {"text", "--expand-tabs"}, {"html"}}) {
      std::vector<std::string> args = command;
      args.push_back(dir.File(name));
      const ProgramRun whole = RunProgram(args);
      // The option goes in right after the command name, so {"text", "--expand-tabs", FILE}
      // becomes {"text", "--chunked", "--expand-tabs", FILE} and both runs otherwise have the same
      // arguments.
      args.insert(args.begin() + 1, "--chunked");
      const ProgramRun chunked = RunProgram(args);
      EXPECT_EQ(chunked.status, 0) << chunked.err;
      EXPECT_EQ(chunked.out, whole.out) << command[0] << " " << name;
    }
  }
}

TEST_F(Program, EventsTellWhetherOpensAndClosesBalanceOnStandardError) {
  // The source opens a region and never closes it. The end must come from the module, which makes
  // this a useful case for counting pairs; {on} and {off} give the one attribute pair.
  dir.Put("region.wm", Write("{region}shaded\n{on}italic{off}"));
  const std::string path = dir.File("region.wm");
  const ProgramRun plain = RunProgram({"events", path});
  const ProgramRun checked = RunProgram({"events", "--balance", path});
  EXPECT_EQ(checked.status, 0) << checked.err;
  // The tally goes to standard error, so adding --balance must leave the trace on standard output
  // exactly as it was.
  EXPECT_EQ(checked.out, plain.out);
  // Calling rfind with position 0 tries a match at the start and nowhere else, so a result of 0
  // means "begins with". The rest of the line after the region counts is left open.
  EXPECT_EQ(checked.err.rfind("wordmarc: " + path +
                                  ": balanced: 1 attribute opens, 1 closes; "
                                  "1 region begins, 1 ends;",
                              0),
            0u)
      << checked.err;
  // Stopping at the break cuts the region off: the module never ends it.
  const ProgramRun chunked = RunProgram({"events", "--chunked", "--balance", path});
  // The trace is also unchanged when the tally finds something out of balance.
  EXPECT_EQ(chunked.out, RunProgram({"events", "--chunked", path}).out);
  // An imbalance is reported in the message and the test does not look at the status, so a change
  // there would go unnoticed here.
  EXPECT_NE(chunked.err.find(": unbalanced: "), std::string::npos) << chunked.err;
  EXPECT_NE(chunked.err.find("1 regions cut off by a stop"), std::string::npos) << chunked.err;
}

// With --chunked the host stops at each break and the module is called again to go on. The test
// checks the answers given at the breaks and the number of reads that result.
TEST_F(Program, ChunkedEventsAnswerOneAtEveryBreak) {
  const ProgramRun run = RunProgram({"events", "--chunked", dir.File("plain.wm")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("\"answer\":0"), std::string::npos);
  size_t reads = 0;
  // Counts the calls by their name in the trace. Each search starts one character past the last
  // hit, without which the loop would find the same one again.
  for (size_t at = run.out.find("VwStreamRead"); at != std::string::npos;
       at = run.out.find("VwStreamRead", at + 1)) {
    ++reads;
  }
  EXPECT_EQ(reads, 5u);  // four breaks of type 1 and the end of the document
}

// A round trip: the source is turned into a document by make, and the document is then read back
// through the module as text and as HTML.
TEST_F(Program, MakeWritesTheDocumentTheModuleReads) {
  const ProgramRun made = RunProgram({"make", dir.File("memo.wms"), "-o", dir.File("memo.wm")});
  EXPECT_EQ(made.status, 0) << made.err;
  const ProgramRun text = RunProgram({"text", "--expand-tabs", dir.File("memo.wm")});
  EXPECT_EQ(text.status, 0) << text.err;
  // The run of spaces is part of the check. With --expand-tabs the amount has to end up in its
  // proper column, which a search for the number alone would not show.
  EXPECT_NE(text.out.find("Total                                            1,634.85\n"),
            std::string::npos)
      << text.out;
  const ProgramRun html = RunProgram({"html", dir.File("memo.wm"), "-o", dir.File("memo.html")});
  EXPECT_EQ(html.status, 0) << html.err;
  // With -o the result goes to the file and nothing is echoed to standard output.
  EXPECT_EQ(html.out, "");
  EXPECT_NE(ReadFile(dir.File("memo.html")).find("H<sub>2</sub>O"), std::string::npos);
}

TEST_F(Program, InfoReportsDocumentsAndOtherFiles) {
  const ProgramRun run = RunProgram({"info", dir.File("plain.wm"), dir.File("notes.txt")});
  // A file that is no document is a finding and not an error for info, so the status is 0 although
  // notes.txt was refused.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("version:    ZAB_VER=8.5.4.7.1808200001\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("identifier: 1018\n"), std::string::npos);
  EXPECT_NE(run.out.find("format:     WORDMARC (120)\n"), std::string::npos);
  // The three paragraphs are "first line", "second line" and "last"; the {page} line counts as a
  // page break and not as a paragraph. The size is read from the file, so it does not have to be
  // worked out by hand.
  EXPECT_NE(
      run.out.find(dir.File("plain.wm") + "\n  WordMARC document (open result 0)\n  size:        " +
                   std::to_string(ReadFile(dir.File("plain.wm")).size()) +
                   " bytes\n  paragraphs:  3\n  page breaks: 1\n"),
      std::string::npos)
      << run.out;
  // The text is 14 characters and a newline, hence 15 bytes. The size is given even for a file the
  // module does not accept.
  EXPECT_NE(run.out.find(dir.File("notes.txt") +
                         "\n  not a WordMARC document (open result 9)\n  size:        15 bytes\n"),
            std::string::npos)
      << run.out;
}

TEST_F(Program, ErrorsAreOneLineNamingTheFileWithStatusTwo) {
  const std::string missing = dir.File("missing.wm");
  // Each case pairs a command line with the whole of standard error. The cases with a bad option
  // also name a missing file, and the message is about the option: arguments are judged before any
  // file is opened.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"text", missing}, "wordmarc: " + missing + ": No such file or directory\n"},
      {{"html", dir.File("notes.txt")},
       "wordmarc: " + dir.File("notes.txt") + ": " + kNotADocument + "\n"},
      {{"events", dir.path()}, "wordmarc: " + dir.path() + ": is a directory\n"},
      {{"text", "--bogus", missing},
       "wordmarc: text: unknown option '--bogus' (see 'wordmarc text --help')\n"},
      {{"text", "--buffer-kb", "0", missing},
       "wordmarc: text: --buffer-kb takes a number of kilobytes from 1 to 1048576, not '0'\n"},
      {{"text", "--charset", "klingon", missing},
       "wordmarc: text: unknown character set 'klingon' (see --help-charsets)\n"},
      {{"text"},
       "wordmarc: text: takes one FILE, or - for standard input (see 'wordmarc text --help')\n"},
      {{"frobnicate"}, "wordmarc: frobnicate: unknown command (see 'wordmarc --help')\n"},
      {{"make", dir.File("memo.wms")},
       "wordmarc: make: takes one SOURCE and -o OUT (see 'wordmarc make --help')\n"},
  };
  // One loop holds all cases to the same rule: status 2, exactly the one message, and nothing on
  // standard output that a following program could mistake for a result.
  for (const auto &c : cases) {
    const ProgramRun run = RunProgram(c.args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  // The trace of a refused file is the open's answer, and nothing else.
  const ProgramRun events = RunProgram({"events", dir.File("notes.txt")});
  EXPECT_EQ(events.status, 2);
  // The result 9 is the same open result that info shows for this file. The trace still goes out
  // because it records what the module answered, even when that was a refusal.
  EXPECT_EQ(events.out, "{\"call\":\"VwStreamOpen\",\"result\":9}\n");
  EXPECT_EQ(events.err, "wordmarc: " + dir.File("notes.txt") + ": " + kNotADocument + "\n");
}

// Two different failures: a module file that is not there, and one that loads but does not offer
// the function the program starts from.
TEST_F(Program, ModuleThatCannotBeLoadedOrLacksEntryPoints) {
  const ProgramRun missing =
      RunProgram({"text", "--module", dir.File("none.so"), dir.File("plain.wm")});
  EXPECT_EQ(missing.status, 2);
  // The beginning of the message is compared and the rest left open, because what follows is not
  // fixed by this test.
  EXPECT_EQ(missing.err.rfind("wordmarc: text: cannot load the module " + dir.File("none.so"), 0),
            0u)
      << missing.err;
  // The option library beside the module is a shared library without VwGetRtns.
  std::string options = WORDMARC_MODULE_PATH;
  // Cuts the path after its last slash and puts the other library's name there. With no slash,
  // rfind gives npos, adding 1 wraps to 0, and the bare library name is left.
  options = options.substr(0, options.rfind('/') + 1) + "libhost_options.so";
  const ProgramRun other = RunProgram({"text", "--module", options, dir.File("plain.wm")});
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.err,
            "wordmarc: text: the module " + options + " lacks the entry point VwGetRtns\n");
}

// The folder listing at the end is compared whole. It holds the three files of the fixture and
// bad.wms, so a half-written output or a forgotten temporary file would both be noticed.
TEST_F(Program, FailuresLeaveNoOutputFile) {
  // The option stands after the file name here, so this also shows that the order of the two does
  // not matter.
  const ProgramRun notDoc = RunProgram({"text", dir.File("notes.txt"), "-o", dir.File("out.txt")});
  EXPECT_EQ(notDoc.status, 2);
  dir.Put("bad.wms", std::string("fine\n{num 99999}\n"));
  // The bad number is on the second line, after a line that is fine, so part of the document may
  // already have been made when the mistake is found.
  const ProgramRun badSource = RunProgram({"make", dir.File("bad.wms"), "-o", dir.File("bad.wm")});
  EXPECT_EQ(badSource.status, 2);
  // A mistake in a source is reported as file, line and reason. The 2 is the line holding {num
  // 99999}, which is above the limit of 32767.
  EXPECT_EQ(badSource.err,
            "wordmarc: " + dir.File("bad.wms") +
                ":2: the number must be a number from -32768 to 32767, not '99999'\n");
  // Neither the outputs nor temporary files are left behind.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"bad.wms", "memo.wms", "notes.txt", "plain.wm"}));
}

TEST_F(Program, LongDocumentsAreWrittenAsTheyAreReadAndCountedExactly) {
  // 3000 paragraphs of 60 characters with a page break after every 100th:
  // several hundred kilobytes of events, written out in pieces.
  std::string source;
  // Adding i to 100000 gives six digits throughout, so all paragraphs have one length: 10
  // characters of "Paragraph ", 6 digits and 44 dots make 60. Counting from 1 puts a page break
  // after paragraph 100, 200 and so on up to 3000, 30 in all.
  for (int i = 1; i <= 3000; ++i) {
    source += "Paragraph " + std::to_string(100000 + i) + std::string(44, '.') + "\n";
    if (i % 100 == 0) source += "{page}\n";
  }
  dir.Put("long.wm", Write(source));
  const ProgramRun events = RunProgram({"events", dir.File("long.wm")});
  EXPECT_EQ(events.status, 0) << events.err;
  // The same source is traced inside the test process, which gives a second result to hold the
  // program's output against.
  const std::string expected = Events(source);
  // Makes sure the trace is over 1 MiB (1048576 bytes). A short one could be written in a single
  // piece, and the test would no longer show that the pieces join up.
  EXPECT_GT(expected.size(), 1u << 20);
  // EXPECT_TRUE is used because EXPECT_EQ would print both traces, more than a megabyte each, when
  // they differ.
  EXPECT_TRUE(events.out == expected) << "the program's trace differs from the sink's";
  const ProgramRun toFile =
      RunProgram({"events", dir.File("long.wm"), "-o", dir.File("long.jsonl")});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  // The file must hold the same bytes as standard output did, so both ways of writing are checked
  // against one expected trace.
  EXPECT_TRUE(ReadFile(dir.File("long.jsonl")) == expected);
  const ProgramRun info = RunProgram({"info", dir.File("long.wm")});
  EXPECT_NE(info.out.find("  paragraphs:  3000\n  page breaks: 30\n"), std::string::npos)
      << info.out;
}

// A folder missing from the -o path is not created by text; the system's reason is passed on.
TEST_F(Program, OutputThatCannotBeWrittenIsAnError) {
  const std::string target = dir.File("no/such/dir/out.txt");
  const ProgramRun run = RunProgram({"text", dir.File("plain.wm"), "-o", target});
  EXPECT_EQ(run.status, 2);
  // The message names the output and not the document, which was perfectly readable.
  EXPECT_EQ(run.err, "wordmarc: " + target + ": No such file or directory\n");
}

TEST_F(Program, HelpForEveryCommandAndVersion) {
  // Any command added to the program has to be added to this list by hand, as nothing here finds
  // it otherwise.
  for (const char *command : {"text", "html", "events", "odt", "docx", "info", "make", "convert"}) {
    const ProgramRun run = RunProgram({command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.out.rfind(std::string("usage: wordmarc ") + command, 0), 0u) << run.out;
  }
  const ProgramRun top = RunProgram({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("convert -t FORMAT"), std::string::npos);
  const ProgramRun version = RunProgram({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  // The two literals and the version macro join into one string at compile time. The comparison
  // stops at the bracket, so what stands inside it may vary.
  EXPECT_EQ(version.out.rfind(
                "wordmarc " WORDMARC_TOOL_VERSION "\nmodule ZAB_VER=8.5.4.7.1808200001 (", 0),
            0u)
      << version.out;
}

TEST_F(Program, HelpOfEachCommandListsEveryOptionItTakes) {
  // The options shared by the commands that read documents. They are added to each command's own
  // list below, so a new shared option is entered once.
  const std::vector<std::string> decoding = {"--strict", "--chunked", "--buffer-kb", "--module",
                                             "--help"};
  const struct {
    const char *command;
    std::vector<std::string> options;
  } cases[] = {
      {"text", {"-o, --output", "--expand-tabs", "--charset", "--help-charsets"}},
      {"html", {"-o, --output", "--charset", "--help-charsets", "--title"}},
      {"events", {"-o, --output"}},
      {"odt", {"-o, --output", "--charset", "--help-charsets", "--title"}},
      {"docx", {"-o, --output", "--charset", "--help-charsets", "--title"}},
      {"info", {"--json"}},
      {"make", {"-o, --output", "--charset", "--help-charsets", "--help"}},
      {"convert",
       {"-t, --to", "-o, --output", "-j, --jobs", "--skip-existing", "--report", "--expand-tabs",
        "--charset", "--help-charsets"}},
  };
  for (const auto &c : cases) {
    const ProgramRun run = RunProgram({c.command, "--help"});
    EXPECT_EQ(run.status, 0) << c.command;
    std::vector<std::string> options = c.options;
    // make writes a document and does not decode one, so the shared options do not apply to it and
    // its entry names --help itself. The pointer is wrapped in a string so that the text is
    // compared and not the address.
    if (std::string(c.command) != "make")
      options.insert(options.end(), decoding.begin(), decoding.end());
    for (const std::string &option : options) {
      EXPECT_NE(run.out.find(option), std::string::npos) << c.command << " " << option << "\n"
                                                         << run.out;
    }
  }
  // Every command that takes --charset lists the sets.
  for (const char *command : {"text", "html", "odt", "docx", "make", "convert"}) {
    // The list of sets is available without naming a file, even for commands that otherwise insist
    // on one.
    const ProgramRun run = RunProgram({command, "--help-charsets"});
    EXPECT_EQ(run.status, 0) << command << ": " << run.err;
    // The spaces around the name tie the match to an entry of the list, so a mention inside a
    // longer name does not count.
    EXPECT_NE(run.out.find("  cp437 "), std::string::npos) << command;
    EXPECT_NE(run.out.find("  mac-roman "), std::string::npos) << command;
  }
}

// Three runs: a tree with one bad file among good ones, named files without -o, and a batch with
// an input that does not exist. In none of them does one file's trouble hold up the rest.
TEST_F(Program, BatchConvertsTreesAndCountsABadFileWithoutStopping) {
  TempDir in, out;
  const std::vector<uint8_t> good = Write("hello{tab}world");
  in.Put("a.wm", good);
  in.Put("sub/b.wm", good);
  // The extension is recognised in capitals too, and the output still gets a lower-case .txt.
  in.Put("sub/deeper/c.WM", good);
  in.Put("sub/broken.wm", std::string("no format record here"));
  in.Put("sub/readme.txt", std::string("not a document name: left alone"));
  // Three jobs share four documents, so files may finish in any order. The checks below therefore
  // search for messages and do not rely on their sequence.
  const ProgramRun run =
      RunProgram({"convert", "-t", "text", "-j", "3", "-o", out.path(), in.path()});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(out.List(), (std::vector<std::string>{"a.txt", "sub/b.txt", "sub/deeper/c.txt"}));
  EXPECT_EQ(ReadFile(out.File("sub/deeper/c.txt")), "hello\tworld\n");
  EXPECT_NE(run.err.find("wordmarc: " + in.File("sub/broken.wm") + ": " + kNotADocument + "\n"),
            std::string::npos)
      << run.err;
  // The four are the documents found by name. readme.txt is not among them, or the line would say
  // 3 of 5.
  EXPECT_NE(run.err.find("converted 3 of 4 files"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; 1 failed\n"), std::string::npos) << run.err;
  // Without failures the status is 0; without -o the results go beside the inputs.
  const ProgramRun clean =
      RunProgram({"convert", "-t", "html", in.File("a.wm"), in.File("sub/b.wm")});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_TRUE(Exists(in.File("a.html")));
  EXPECT_TRUE(Exists(in.File("sub/b.html")));
  // A missing input is one more failed file, not an aborted batch.
  const ProgramRun missing = RunProgram(
      {"convert", "-t", "events", "-o", out.path(), in.File("gone.wm"), in.File("a.wm")});
  EXPECT_EQ(missing.status, 1);
  // The output of the events format gets the extension .jsonl. That it exists shows that the batch
  // went on after gone.wm, which came first.
  EXPECT_TRUE(Exists(out.File("a.jsonl")));
  EXPECT_NE(missing.err.find("converted 1 of 2 files"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace wmtool::testing
