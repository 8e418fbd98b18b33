// Whole documents: text, HTML and the trace as the program makes them,
// chunked conversion equal to one chunk, failures of the output, the
// identification of a file and the balance check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host_test_support.h"

namespace wmhtest {
namespace {

// Memo() has to stay first: the chunking test takes docs[0] for the check on an indent that
// carries over. The other two mix tabs, regions, indents, attributes, a page break and a non-ASCII
// letter, so that the conversions compared below have state to carry along.
std::vector<Bytes> Documents() {
  return {Memo(),
          Write("{format tabs 8 16; align . .}\n{indent 3}{region}one{dtab}1.5\ntwo{br}\n{page}\n"
                "thrée {flag 0x60 x}y {on}four{off} {framed z} {lit 0x9C}"),
          Write("{format tabs 10 20; align . .}\nItem{dtab}1.5{dtab}22.25\n{indent 2}Next"
                "{dtab}10.5{dtab}3.0\n{region}Last{dtab}7.75{dtab}100.5\nend")};
}

// One conversion described twice: the first three fields fill the library's options, and args is
// the command line that must give the same output. Change both sides together, or the comparison
// with the program fails.
struct Sample {
  int format;
  bool expandTabs;
  const char *charset;
  std::string args;
};
// The first entry must remain plain text with no options, as the chunking test picks it out by
// index.
const Sample kSamples[] = {
    {WMH_FORMAT_TEXT, false, nullptr, "text"},
    {WMH_FORMAT_TEXT, true, "cp437", "text --expand-tabs --charset cp437"},
    {WMH_FORMAT_HTML, false, nullptr, "html"},
    {WMH_FORMAT_HTML, false, "mac-roman", "html --charset mac-roman"},
    {WMH_FORMAT_EVENTS, false, nullptr, "events"},
};

// Checks with EXPECT, not ASSERT, because ASSERT needs a function that returns void. After a
// failure it still returns what the buffer holds, so the caller's comparison fails as well.
std::string Converted(const Bytes &doc, const Sample &s, int policy, const std::string &title) {
  wmh_file *file = MemoryFile(doc);
  wmh_convert_options options{};
  options.format = s.format;
  options.expand_tabs = s.expandTabs;
  options.charset = s.charset;
  // The options hold only a pointer, so the title string must outlive the conversion call; the
  // reference parameter sees to that.
  options.title = title.c_str();
  options.policy = policy;
  wmh_buffer out{};
  wmh_error error{};
  EXPECT_EQ(wmh_convert_to_buffer(Module(), file, &options, &out, nullptr, &error), WMH_OK)
      << error.message;
  // A buffer without data is read as an empty string, since std::string must not be built from a
  // null pointer.
  std::string text(out.data != nullptr ? out.data : "", out.size);
  wmh_buffer_free(&out);
  wmh_file_free(file);
  return text;
}

TEST(Convert, TextHtmlAndEventsAreThePrograms) {
  TempDir dir;
  const std::vector<Bytes> docs = Documents();
  for (size_t i = 0; i < docs.size(); ++i) {
    const std::string name = "d" + std::to_string(i) + ".wm";
    const std::string path = dir.Put(name, docs[i]);
    for (const Sample &s : kSamples) {
      // The library gets the bare file name as title while the program gets the whole path, so the
      // outputs agree only if the temporary folder does not show up in what the program prints.
      EXPECT_EQ(Converted(docs[i], s, WMH_POLICY_DEFAULT, name), Program(s.args + " " + path))
          << s.args << " " << name;
    }
  }
}

TEST(Convert, ChunkedTextAndHtmlAreThoseOfOneChunk) {
  const std::vector<Bytes> docs = Documents();
  for (size_t i = 0; i < docs.size(); ++i) {
    for (const Sample &s : kSamples) {
      // Equality is claimed for the finished text and HTML only, so the events sample is passed
      // over.
      if (s.format == WMH_FORMAT_EVENTS) continue;
      EXPECT_EQ(Converted(docs[i], s, WMH_POLICY_AS_ONE_CHUNK, "t"),
                Converted(docs[i], s, WMH_POLICY_ONE_CHUNK, "t"))
          << s.args << " " << i;
    }
  }
  // Stopping without the resets carries the memo's indent on into its signature.
  const Sample text = kSamples[0];
  EXPECT_NE(Converted(docs[0], text, WMH_POLICY_STOP_RAW, "t"),
            Converted(docs[0], text, WMH_POLICY_ONE_CHUNK, "t"));
}

// The context and callback of one conversion. Take is static so that it can be passed as a plain
// function pointer; it finds its object through the context.
struct Writes {
  int calls = 0;
  int failAt = 0;  // the call that fails, from 1
  std::string taken;
  static int32_t Take(void *context, const char *bytes, size_t size) {
    Writes &w = *static_cast<Writes *>(context);
    // The count goes up before the comparison, so the first call is 1 and a failAt of 0 never
    // matches. A failing call is counted, but its bytes are not kept.
    if (++w.calls == w.failAt) return 1;
    w.taken.append(bytes, size);
    return 0;
  }
};

TEST(Convert, OutputGoesToTheWriteCallbackAndItsFailureEndsTheConversion) {
  std::string source;
  // 4000 lines of 151 bytes make about 604,000 bytes of source, enough for the trace to need more
  // than two writes.
  for (int i = 0; i < 4000; ++i) source += std::string(150, 'a') + "\n";
  const Bytes doc = Write(source);
  wmh_file *file = MemoryFile(doc);
  wmh_convert_options options{};
  options.format = WMH_FORMAT_EVENTS;
  Writes whole;
  wmh_error error{};
  ASSERT_EQ(wmh_convert(Module(), file, &options, &Writes::Take, &whole, nullptr, &error), WMH_OK);
  EXPECT_GT(whole.calls, 2);  // in pieces, not the trace in one
  EXPECT_EQ(whole.taken, Convert(doc, WMH_FORMAT_EVENTS));

  // The first conversion has read through this file, so it is reset before it serves a second one.
  wmh_file_reset(file);
  Writes failing;
  failing.failAt = 2;
  EXPECT_EQ(wmh_convert(Module(), file, &options, &Writes::Take, &failing, nullptr, &error),
            WMH_ERR_OUTPUT);
  EXPECT_STREQ(error.message, "the output could not be written");
  EXPECT_EQ(failing.calls, 2);  // and never again after the failure
  // With failAt at 2, taken holds just the bytes of the first call, and these must be the start of
  // the full trace.
  EXPECT_EQ(failing.taken, whole.taken.substr(0, failing.taken.size()));
  wmh_file_free(file);
}

TEST(Convert, ARefusedFileIsAnErrorWhoseTraceIsTheOpen) {
  const Bytes plain = {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'};
  for (int format : {WMH_FORMAT_TEXT, WMH_FORMAT_HTML, WMH_FORMAT_EVENTS}) {
    wmh_file *file = MemoryFile(plain);
    wmh_convert_options options{};
    options.format = format;
    Writes out;
    // The result is filled in even when the conversion returns an error, which the check of
    // open_result below depends on.
    wmh_run_result result{};
    wmh_error error{};
    EXPECT_EQ(wmh_convert(Module(), file, &options, &Writes::Take, &out, &result, &error),
              WMH_ERR_NOT_A_DOCUMENT);
    EXPECT_STREQ(error.message, "memory: not a WordMARC document: no format record found");
    EXPECT_EQ(result.open_result, WM_OPEN_NOT_A_DOCUMENT);
    // Text and HTML must write nothing at all for a refused file; the events format still writes
    // the one line for the failed open.
    EXPECT_EQ(out.taken,
              format == WMH_FORMAT_EVENTS ? "{\"call\":\"VwStreamOpen\",\"result\":9}\n" : "");
    wmh_file_free(file);
  }
}

TEST(Convert, BadOptionsAreRefused) {
  wmh_file *file = MemoryFile(Memo());
  wmh_convert_options options{};
  wmh_buffer out{};
  wmh_error error{};
  // Each step leaves a single option wrong: first the format, then the character set with a valid
  // format, then the policy with the character set cleared. Otherwise an earlier error could hide
  // the one being tested.
  options.format = 99;
  EXPECT_EQ(wmh_convert_to_buffer(Module(), file, &options, &out, nullptr, &error),
            WMH_ERR_ARGUMENT);
  options.format = WMH_FORMAT_TEXT;
  options.charset = "ebcdic";
  EXPECT_EQ(wmh_convert_to_buffer(Module(), file, &options, &out, nullptr, &error),
            WMH_ERR_ARGUMENT);
  EXPECT_STREQ(error.message, "unknown character set 'ebcdic'");
  options.charset = nullptr;
  options.policy = WMH_POLICY_SCRIPTED;
  EXPECT_EQ(wmh_convert_to_buffer(Module(), file, &options, &out, nullptr, &error),
            WMH_ERR_ARGUMENT);
  // None of the three refusals may have allocated output, which is also why no buffer is freed
  // here.
  EXPECT_EQ(out.data, nullptr);
  wmh_file_free(file);
  EXPECT_STREQ(wmh_charset_name(0), "latin1");
  EXPECT_STREQ(wmh_charset_alias(2), "ibm437");
  EXPECT_EQ(wmh_charset_name(100), nullptr);
}

TEST(Convert, IdentificationCountsWhatInfoPrints) {
  TempDir dir;
  const std::string path = dir.Put("memo.wm", Memo());
  wmh_file *file = MemoryFile(Memo());
  wmh_identity id{};
  wmh_error error{};
  ASSERT_EQ(wmh_identify(Module(), file, &id, &error), WMH_OK) << error.message;
  EXPECT_EQ(id.is_document, 1);
  EXPECT_EQ(id.size, static_cast<int64_t>(Memo().size()));
  const std::string info = Program("info " + path);
  // The label's spacing must match the program's output exactly. The newline ends the number, so a
  // count of 1 is not found in a line that says 12.
  EXPECT_NE(info.find("  paragraphs:  " + std::to_string(id.paragraphs) + "\n"), std::string::npos)
      << info;
  EXPECT_NE(info.find("  page breaks: " + std::to_string(id.page_breaks) + "\n"), std::string::npos)
      << info;
  EXPECT_EQ(id.page_breaks, 1);
  wmh_file_free(file);

  file = MemoryFile({'n', 'o'});
  // Identifying a file that is no document still succeeds; the answer lies in is_document and
  // open_result, and the size is reported all the same.
  ASSERT_EQ(wmh_identify(Module(), file, &id, &error), WMH_OK);
  EXPECT_EQ(id.is_document, 0);
  EXPECT_EQ(id.open_result, WM_OPEN_NOT_A_DOCUMENT);
  EXPECT_EQ(id.size, 2);
  wmh_file_free(file);
}

TEST(Convert, TheBalanceCheckSeesWhatAStopCutsOff) {
  // One region and two italic openings, of which the second is never closed. That is why each row
  // below expects an unbalanced result, and only the raw stop also cuts off the region.
  const Bytes doc = Write("{region}shaded\n{on}italic{off} {sup 2}\n{on}left open");
  struct Case {
    int policy;
    bool balanced;
    uint64_t cut;
  } cases[] = {{WMH_POLICY_ONE_CHUNK, false, 0},
               {WMH_POLICY_AS_ONE_CHUNK, false, 0},
               {WMH_POLICY_STOP_RAW, false, 1}};
  for (const Case &c : cases) {
    wmh_file *file = MemoryFile(doc);
    wmh_convert_options options{};
    options.format = WMH_FORMAT_EVENTS;
    options.policy = c.policy;
    options.flags = WMH_RUN_BALANCE;
    wmh_buffer out{};
    wmh_run_result result{};
    ASSERT_EQ(wmh_convert_to_buffer(Module(), file, &options, &out, &result, nullptr), WMH_OK);
    const wmh_balance &b = result.balance;
    EXPECT_EQ(b.balanced, c.balanced ? 1 : 0);
    EXPECT_EQ(b.regions_cut_by_stops, c.cut) << c.policy;
    EXPECT_EQ(b.attributes_open_at_end, WMH_STYLE_ATTRIBUTE(SO_ATTRIBUTE_ITALIC));
    // The italic left open at the end accounts for one opening without a closing in each case. The
    // raw stop leaves one more unclosed, so there the openings exceed the closings by 2.
    EXPECT_EQ(b.attribute_opens,
              b.attribute_closes + 1 + (c.policy == WMH_POLICY_STOP_RAW ? 1 : 0));
    EXPECT_EQ(b.region_begins, 1u);
    EXPECT_EQ(b.region_ends, c.cut == 0 ? 1u : 0u);
    char text[512];
    wmh_balance_format(&b, text, sizeof text);
    EXPECT_NE(std::string(text).find("unbalanced: "), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("1 attributes open at the end"), std::string::npos) << text;
    wmh_buffer_free(&out);
    wmh_file_free(file);
  }
  wmh_file *memo = MemoryFile(Memo());
  wmh_convert_options options{};
  options.flags = WMH_RUN_BALANCE;
  wmh_buffer out{};
  wmh_run_result result{};
  ASSERT_EQ(wmh_convert_to_buffer(Module(), memo, &options, &out, &result, nullptr), WMH_OK);
  EXPECT_EQ(result.balance.balanced, 1);
  // Shows that the check really counted something, so that a balanced result does not come from an
  // empty tally.
  EXPECT_GT(result.balance.tab_sets, 0u);
  wmh_buffer_free(&out);
  wmh_file_free(memo);
}

// Every descriptor the process has open that names something under folder.
std::vector<std::string> DescriptorsUnder(const std::string &folder) {
  std::vector<std::string> found;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // The error_code form does not throw if a descriptor's link can't be read; such an entry is
    // skipped.
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    // The match must be at the start, and the added slash keeps a folder /tmp/a from matching
    // /tmp/ab/x. Linux appends a mark to the target of a deleted file, which leaves the start
    // intact, so unlinked files are found too.
    if (!ec && target.rfind(folder + "/", 0) == 0) found.push_back(target);
  }
  return found;
}

// What `ls -l /proc/self/fd/` prints in a child started by fork and exec.
std::string ChildDescriptors() {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    // The copy made by dup2 does not inherit close-on-exec, so standard output survives the exec
    // while both original pipe ends close.
    dup2(pipeFds[1], STDOUT_FILENO);
    execl("/bin/ls", "ls", "-l", "/proc/self/fd/", static_cast<char *>(nullptr));
    // Reached only if exec fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent, and status 127 turns into "ls failed" below.
    _exit(127);
  }
  // While the parent held the write end open, the read loop would never see the end of the output.
  close(pipeFds[1]);
  std::string listing;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    listing.append(buffer, got);
  close(pipeFds[0]);
  int status = 0;
  // Waits only after the pipe is drained; a child blocked on a full pipe would otherwise never
  // exit.
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? listing : "ls failed";
}

// A stream whose read, once the conversion is under way, starts another
// program, as a host might, and notes what each side holds.
struct ForkingStream {
  const Bytes &bytes;
  std::string spoolFolder;
  size_t position = 0;
  int reads = 0;
  std::vector<std::string> spoolsHere;
  std::string childListing;
  static int64_t Read(void *context, void *buffer, size_t size) {
    auto &s = *static_cast<ForkingStream *>(context);
    // An exact match, so the listings are taken once, in the middle of the reading, and later
    // reads leave them alone.
    if (++s.reads == 3) {
      s.spoolsHere = DescriptorsUnder(s.spoolFolder);
      s.childListing = ChildDescriptors();
    }
    // At the end of the bytes the count is 0, which is returned as the end of the stream.
    const size_t count = std::min(size, s.bytes.size() - s.position);
    std::memcpy(buffer, s.bytes.data() + s.position, count);
    s.position += count;
    return static_cast<int64_t>(count);
  }
  static int32_t Seek(void *context, int64_t offset, int32_t whence) {
    auto &s = *static_cast<ForkingStream *>(context);
    const int64_t to = whence == 0 ? offset : static_cast<int64_t>(s.bytes.size()) + offset;
    // A seek to just past the last byte is allowed; beyond either end it fails and the position
    // stays as it was.
    if (to < 0 || to > static_cast<int64_t>(s.bytes.size())) return -1;
    s.position = static_cast<size_t>(to);
    return 0;
  }
};

// The exporters' spool files are closed on exec: a program the host starts
// mid-conversion holds none of them.
TEST(Convert, SpoolFilesAreNotHandedToAProgramStartedMeanwhile) {
  std::string source = "{format tabs 8 16}\n";
  for (int i = 0; i < 20000; ++i) source += "line " + std::to_string(i) + "{tab}of the document\n";
  const Bytes doc = Write(source);
  // A writable array, because mkdtemp replaces the X's in place.
  char folderName[] = "/tmp/wordmarc-spools-XXXXXX";
  ASSERT_NE(mkdtemp(folderName), nullptr);
  const std::string folder = folderName;
  const char *oldTmpdir = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string savedTmpdir = oldTmpdir != nullptr ? oldTmpdir : "";
  setenv("TMPDIR", folder.c_str(), 1);
  for (int format : {WMH_FORMAT_ODT, WMH_FORMAT_DOCX}) {
    SCOPED_TRACE(format == WMH_FORMAT_ODT ? "odt" : "docx");
    ForkingStream s{doc, folder, 0, 0, {}, {}};
    const wmh_stream callbacks{&s, &ForkingStream::Read, &ForkingStream::Seek, nullptr, nullptr};
    wmh_file *file = nullptr;
    wmh_error error{};
    ASSERT_EQ(wmh_file_from_stream(&callbacks, &file, &error), WMH_OK) << error.message;
    wmh_convert_options options{};
    options.format = format;
    wmh_buffer out{};
    EXPECT_EQ(wmh_convert_to_buffer(Module(), file, &options, &out, nullptr, &error), WMH_OK)
        << error.message;
    wmh_buffer_free(&out);
    wmh_file_free(file);
    ASSERT_GE(s.reads, 3) << "the document was read in too few pieces";
    // Without a spool open in the folder at that moment, the child's clean listing would prove
    // nothing.
    EXPECT_FALSE(s.spoolsHere.empty()) << "no spool file open while the document was read";
    EXPECT_NE(s.childListing, "ls failed");
    // ls -l prints the target of each descriptor link, so an inherited spool would show the
    // folder's path.
    EXPECT_EQ(s.childListing.find(folder), std::string::npos) << s.childListing;
  }
  // A variable that was unset is removed again, not left set to an empty string.
  if (oldTmpdir != nullptr) {
    setenv("TMPDIR", savedTmpdir.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace wmhtest
