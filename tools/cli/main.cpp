// wordmarc: the command-line host of the WordMARC filter module.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "conversion.h"
#include "temporary_files.h"

namespace {

// Printed to standard error with a failing status when no command is given, and to standard output
// with success when help is asked for. The command list is kept by hand, apart from the table in
// main.
const char *const kUsage =
    "usage: wordmarc COMMAND [options] ...\n"
    "\n"
    "  text FILE|-          the document as UTF-8 plain text\n"
    "  html FILE|-          the document as a standalone HTML5 page\n"
    "  events FILE|-        the module's output-routine calls, one JSON line each\n"
    "  odt FILE|- -o OUT    the document as an OpenDocument text for word processors\n"
    "  docx FILE|- -o OUT   the document as an Office Open XML (Word) document\n"
    "  pdf FILE|- -o OUT    the document as printed pages in a PDF\n"
    "  png FILE|- -o OUT    one printed page as a PNG image (--page N, --width PX)\n"
    "  info FILE|DIR...     what each file is, and what the module is\n"
    "  make SOURCE -o OUT   write a WordMARC document from readable source\n"
    "  convert -t FORMAT [-o DIR] [-j N] FILE|DIR...   convert many documents\n"
    "\n"
    "  wordmarc COMMAND --help   the options of a command\n"
    "  wordmarc --version        the versions of the tool and the module\n"
    "                            (with --module PATH, of that build of the module)\n"
    "\n"
    "The program loads the module, libwordmarc.so, when it runs: the one beside the\n"
    "executable, else the installed one, or the one --module PATH names.  It drives\n"
    "one document at a time as a host engine does: filter block, input stream over\n"
    "a file object, output routines, option 112, open, section, reads until the\n"
    "end-of-document break.  FILE - reads the document from standard input; any\n"
    "other input must be a regular file: a FIFO, a device or a folder is refused\n"
    "(status 2) before it is opened, so that nothing makes the program wait.\n"
    "\n"
    "Exit status: 0 success, 1 a batch in which some files failed, 2 an error,\n"
    "129, 130, 143 interrupted by SIGHUP, SIGINT, SIGTERM (no temporary file is left).\n"
    "Output files, damaged files and errors: the manual page wordmarc(1).\n";

}  // namespace

namespace wmtool {

// The tool's own version is printed before the options are checked or the module is loaded, so it
// appears even when either of these then fails and the status is kExitError.
int RunVersion(const CommandArgs &argv) {
  // The module option is the one rule given here; its true says that it takes a value, the path.
  const Arguments args(argv, {{"module", 0, true}});
  std::printf("wordmarc %s\n", WORDMARC_TOOL_VERSION);
  if (!args.error().empty()) {
    ReportError("--version", args.error());
    return kExitError;
  }
  std::string error;
  const std::unique_ptr<Module> module = LoadModule(args, error);
  if (!module) {
    ReportError("--version", error);
    return kExitError;
  }
  std::printf("module %s (%s)\n", module->VersionText().c_str(), module->path().c_str());
  return kExitOk;
}

}  // namespace wmtool

int main(int argc, char **argv) {
  using namespace wmtool;
  // Before any thread starts: every thread then leaves the signals to one.
  HandleInterruptions();
  // Has to come before argv[1] and argv + 2 are used: both need argc to be at least 2.
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kExitError;
  }
  const std::string command = argv[1];
  // Holds what follows the command. For "wordmarc info a.wm" argc is 3 and rest is the single
  // entry a.wm; for "wordmarc info" argc is 2 and the range is empty.
  CommandArgs rest(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (command == "--version") return RunVersion(rest);
  struct Entry {
    const char *name;
    int (*run)(const CommandArgs &);
  };
  // Every command has the same signature, so dispatch is a search by name and the function's
  // return value becomes the exit status. A new command needs an entry here and a line in kUsage.
  static constexpr Entry kCommands[] = {
      {"text", RunText}, {"html", RunHtml},      {"events", RunEvents}, {"odt", RunOdt},
      {"docx", RunDocx}, {"pdf", RunPdf},        {"png", RunPng},       {"info", RunInfo},
      {"make", RunMake}, {"convert", RunConvert}};
  for (const Entry &entry : kCommands) {
    if (command != entry.name) continue;
    // Running out of memory is an error like another, never an abort;
    // temporaries go with the objects that unwinding frees.
    try {
      // Called inside the try so that the command's local objects, an unfinished output among
      // them, are destroyed before the message is written.
      return entry.run(rest);
    } catch (const std::bad_alloc &) {
      ReportError(command, "out of memory");
      return kExitError;
    }
  }
  // Reached only when no name in the table matched, because a match returns from inside the loop.
  ReportError(command, "unknown command (see 'wordmarc --help')");
  return kExitError;
}
