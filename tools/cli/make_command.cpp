// The subcommand make: writer source to a WordMARC file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "arguments.h"
#include "commands.h"
#include "conversion.h"
#include "document_writer.h"
#include "file/file.h"
#include "output_file.h"

namespace wmtool {
namespace {

const char *const kMakeHelp =
    "usage: wordmarc make [options] SOURCE|- -o OUT\n"
    "Writes the WordMARC document that the source text (UTF-8, conventionally\n"
    ".wms) describes: a paragraph per line, {commands} in braces for everything\n"
    "else.  The language is described in source-language.md: docs/ in the\n"
    "sources, /usr/share/doc/wordmarc/ where the package installs it.\n"
    "\n"
    "An error names the source line: \"wordmarc: memo.wms:12: unknown command\n"
    "{bold}\".  The source is read twice, in pieces (a first pass looks for a\n"
    "format record): a source on a pipe is held in memory for that, a file (also\n"
    "one on standard input) is read again.\n"
    "\n"
    "  -o, --output OUT   the document to write (- for standard output, written as\n"
    "                     the document is made); a regular file appears whole or\n"
    "                     not at all, never over the source\n"
    "  --charset NAME     the 8-bit character set for characters beyond ASCII\n"
    "                     (default latin1)\n"
    "  --help-charsets    list the character sets\n"
    "  -h, --help         this help\n";

// A source read from a descriptor, from where it stood when opened.
class DescriptorSource : public writer::SourceInput {
 public:
  // Borrows the descriptor and does not close it: RunMake closes a file it opened itself and
  // leaves standard input open.
  DescriptorSource(int fd, off_t start) : fd_(fd), start_(start) {}
  // Returns 0 both at the end of the input and on a failure; only a failure sets error. A read
  // interrupted by a signal is tried again, and a short read is passed on as it is.
  size_t Read(char *buffer, size_t size, std::string &error) override {
    for (;;) {
      const ssize_t n = read(fd_, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return 0;
    }
  }
  // lseek returns the new offset, or -1 on failure. As start_ is never negative here, comparing
  // with it tells the two apart.
  bool Rewind(std::string &error) override {
    if (lseek(fd_, start_, SEEK_SET) == start_) return true;
    error = std::strerror(errno);
    return false;
  }

 private:
  int fd_;
  off_t start_;
};

// Adapts an OutputFile to the interface the document writer expects. That interface returns only a
// bool, so the message is kept here until RunMake asks for it. The file is held by reference and
// must outlive this object.
class FileOutput : public writer::DocumentOutput {
 public:
  explicit FileOutput(OutputFile &file) : file_(file) {}
  bool Write(const uint8_t *bytes, size_t size) override {
    return file_.Write(std::string_view(reinterpret_cast<const char *>(bytes), size), error_);
  }
  const std::string &error() const { return error_; }

 private:
  OutputFile &file_;
  std::string error_;
};

}  // namespace

// Checks everything that needs no open file first, then opens the source, creates the output,
// writes and commits. A return after the output is created but before Commit destroys it
// unfinished, which discards what was written.
int RunMake(const CommandArgs &argv) {
  const Arguments args(argv, {{"output", 'o', true},
                              {"charset", 0, true},
                              {"help-charsets", 0, false},
                              {"help", 'h', false}});
  if (!args.error().empty()) {
    ReportError("make", args.error() + " (see 'wordmarc make --help')");
    return kExitError;
  }
  if (args.Has("help")) {
    std::printf("%s", kMakeHelp);
    return kExitOk;
  }
  if (args.Has("help-charsets")) {
    PrintCharsets();
    return kExitOk;
  }
  if (args.positional().size() != 1 || !args.Has("output")) {
    ReportError("make", "takes one SOURCE and -o OUT (see 'wordmarc make --help')");
    return kExitError;
  }
  const std::string name = args.Value("charset").value_or("latin1");
  const Charset *charset = Charset::Named(name);
  if (charset == nullptr) {
    ReportError("make", "unknown character set '" + name + "' (see --help-charsets)");
    return kExitError;
  }
  const std::string &sourcePath = args.positional()[0];
  const std::string outPath = *args.Value("output");
  // Must run before the output is created, so that a source named as its own destination is
  // refused while still untouched.
  if (OutputIsInput(outPath, sourcePath)) {
    ReportError(outPath, "is the source " + sourcePath + " itself; it is not written over");
    return kExitError;
  }
  // The source is read twice.  A file, or standard input redirected from
  // one, is read again from its start; a pipe is held in memory.
  std::string error;
  std::unique_ptr<writer::SourceInput> source;
  // Declared at this level so that the text outlives the branch that fills it and is still there
  // when WriteDocument reads the source.
  std::string piped;
  // Stays -1 for standard input, which the closing code below therefore leaves alone.
  int fd = -1;
  if (sourcePath == "-") {
    struct stat info {};
    // Asks for the current offset without moving it; on a pipe this fails with -1. If an earlier
    // process has consumed 20 bytes of a redirected file, start is 20 and both passes begin there.
    const off_t start = lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && start >= 0) {
      source = std::make_unique<DescriptorSource>(STDIN_FILENO, start);
    } else if (const wmhost::Status read = wmhost::ReadWholeFile("-", piped); read.ok()) {
      source = std::make_unique<writer::MemorySource>(piped);
    } else {
      error = read.message();
    }
  } else if (const wmhost::Status opened = wmhost::OpenRegularFile(sourcePath, fd); opened.ok()) {
    source = std::make_unique<DescriptorSource>(fd, 0);
  } else {
    error = opened.message();
  }
  if (!source) {
    ReportError(sourcePath, error);
    return kExitError;
  }
  // Comes after the source is open, so an unreadable source never leads to an output being
  // created.
  const std::unique_ptr<OutputFile> out = OutputFile::Create(outPath, error);
  if (!out) {
    ReportError(outPath, error);
    if (fd >= 0) close(fd);
    return kExitError;
  }
  FileOutput output(*out);
  const writer::WriteStatus written = writer::WriteDocument(*source, *charset, output);
  // Both passes are over, so the descriptor is closed once here, ahead of the three outcomes
  // below.
  if (fd >= 0) close(fd);
  // Tested before the general failure because the reason for a failed write is held by output, not
  // by written.
  if (written.outputFailed) {
    ReportError(outPath, output.error());
    return kExitError;
  }
  if (!written.ok()) {
    // A positive line number is added to the name, as in memo.wms:12; an error that belongs to no
    // line is reported under the name alone.
    ReportError(
        written.errorLine > 0 ? sourcePath + ":" + std::to_string(written.errorLine) : sourcePath,
        written.error);
    return kExitError;
  }
  if (!out->Commit(error)) {
    ReportError(outPath, error);
    return kExitError;
  }
  return kExitOk;
}

}  // namespace wmtool
