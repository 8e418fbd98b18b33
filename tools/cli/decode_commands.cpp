// The subcommands text, html, events, odt and docx: one document to
// standard output or to a file.
#include <unistd.h>

#include <cstdio>

#include "commands.h"
#include "conversion.h"
#include "output_file.h"

namespace wmtool {
namespace {

const char *const kOutputHelp =
    "  -o, --output FILE  write to FILE instead of standard output: a regular file\n"
    "                     appears whole or not at all and keeps its mode, a device or\n"
    "                     FIFO is written directly; never the input itself\n";
const char *const kTextHelp =
    "usage: wordmarc text [options] FILE|-\n"
    "Prints the document as UTF-8 plain text: a line per paragraph, a form feed at\n"
    "the end of the line a page break ends.\n"
    "  --expand-tabs      spaces up to the document's tab stops instead of tab characters\n"
    "  --charset NAME     8-bit character set of bytes 128-255 (default latin1)\n"
    "  --help-charsets    list the character sets\n";
const char *const kHtmlHelp =
    "usage: wordmarc html [options] FILE|-\n"
    "Prints the document as a standalone HTML5 page.\n"
    "  --charset NAME     8-bit character set of bytes 128-255 (default latin1)\n"
    "  --help-charsets    list the character sets\n"
    "  --title TEXT       the page title (default: the file's name)\n";
const char *const kDocumentOutputHelp =
    "  -o, --output FILE  write to FILE: a regular file appears whole or not at all and\n"
    "                     keeps its mode, a device or FIFO is written directly; never the\n"
    "                     input itself.  Without -o the document goes to standard output,\n"
    "                     unless that is a terminal; -o - writes it there all the same\n";
const char *const kDocumentHelp =
    "  --charset NAME     8-bit character set of bytes 128-255 (default latin1)\n"
    "  --help-charsets    list the character sets\n"
    "  --title TEXT       the title in the document's metadata (default: the file's name)\n";
const char *const kOdtHelp =
    "usage: wordmarc odt [options] FILE|- -o OUT.odt\n"
    "Writes the document as an OpenDocument text (.odt) for word processors: bold,\n"
    "underlined, italic, outlined, raised and lowered runs and shaded regions,\n"
    "paragraphs with their indent, line spacing and tab stops (a stop aligned on a\n"
    "character aligns on that character), and page breaks.\n";
const char *const kDocxHelp =
    "usage: wordmarc docx [options] FILE|- -o OUT.docx\n"
    "Writes the document as an Office Open XML document (.docx) for word processors:\n"
    "bold, underlined, italic, outlined, raised and lowered runs and shaded regions,\n"
    "paragraphs with their indent, line spacing and tab stops, and page breaks.  A\n"
    "stop aligned on a character becomes a decimal stop, which aligns on the\n"
    "decimal point only.\n";
const char *const kEventsHelp =
    "usage: wordmarc events [options] FILE|-\n"
    "Prints every output-routine call of the module as a line of JSON:\n"
    "  {\"call\":\"NAME\",\"args\":[...]}, a break with \"answer\", the open and each\n"
    "  read with \"result\".\n"
    "  --balance          also tell on standard error whether the attribute opens and\n"
    "                     closes, the regions and the tab sets balance\n";

struct Command {
  const char *name;
  OutputFormat format;
  const char *help;
};

int RunSingle(const CommandArgs &argv, const Command &command) {
  const OutputFormat format = command.format;
  std::vector<OptionRule> rules = DecodingOptions();
  rules.push_back({"output", 'o', true});
  if (format != OutputFormat::kEvents) {
    rules.push_back({"charset", 0, true});
    rules.push_back({"help-charsets", 0, false});
  }
  if (format == OutputFormat::kText) rules.push_back({"expand-tabs", 0, false});
  if (format == OutputFormat::kEvents) rules.push_back({"balance", 0, false});
  if (format != OutputFormat::kText && format != OutputFormat::kEvents) {
    rules.push_back({"title", 0, true});
  }
  const Arguments args(argv, rules);
  const std::string name = command.name;
  if (!args.error().empty()) {
    ReportError(name, args.error() + " (see 'wordmarc " + name + " --help')");
    return kExitError;
  }
  if (args.Has("help")) {
    std::printf("%s%s%s%s", command.help, IsBinary(format) ? kDocumentHelp : "",
                IsBinary(format) ? kDocumentOutputHelp : kOutputHelp, kDecodingOptionsHelp);
    return kExitOk;
  }
  if (args.Has("help-charsets")) {
    PrintCharsets();
    return kExitOk;
  }
  if (args.positional().size() != 1) {
    ReportError(name,
                "takes one FILE, or - for standard input (see 'wordmarc " + name + " --help')");
    return kExitError;
  }
  if (IsBinary(format) && !args.Has("output") && isatty(STDOUT_FILENO) != 0) {
    ReportError(name, "writes no document to a terminal: give -o FILE, or -o - to insist");
    return kExitError;
  }
  std::string error;
  ConversionSettings settings;
  settings.format = format;
  settings.expandTabs = args.Has("expand-tabs");
  settings.title = args.Value("title").value_or("");
  settings.chunked = args.Has("chunked");
  settings.reportBalance = args.Has("balance");
  settings.charset = CharsetOption(args, error);
  if (settings.charset == nullptr) {
    ReportError(name, error);
    return kExitError;
  }
  const std::unique_ptr<Module> module = LoadModule(args, error);
  if (!module) {
    ReportError(name, error);
    return kExitError;
  }
  const std::string &path = args.positional()[0];
  const std::string target = args.Value("output").value_or("-");
  if (OutputIsInput(target, path)) {
    ReportError(target, "is the input " + path + " itself; it is not written over");
    return kExitError;
  }
  // The input first: a file that cannot be read leaves no output behind.
  std::unique_ptr<wmhost::File> file;
  const wmhost::Status opened = wmhost::OpenPath(path, file);
  if (!opened.ok()) {
    ReportError(path, opened.message());
    return kExitError;
  }
  const std::unique_ptr<OutputFile> out = OutputFile::Create(target, error);
  if (!out) {
    ReportError(target, error);
    return kExitError;
  }
  const Conversion result = ConvertDocument(*module, *file, path, settings, out.get());
  if (!result.ok()) {
    // The trace of a refused file, its open line, has reached standard
    // output all the same; an output file is not put in place.
    ReportError(path, result.error);
    return kExitError;
  }
  if (result.verdict.damaged()) {
    if (args.Has("strict")) {
      ReportError(path, result.verdict.text());
      return kExitError;
    }
    ReportError(path, "warning: " + result.verdict.text());
  }
  if (!out->Commit(error)) {
    ReportError(target, error);
    return kExitError;
  }
  return kExitOk;
}

}  // namespace

int RunText(const CommandArgs &args) {
  return RunSingle(args, {"text", OutputFormat::kText, kTextHelp});
}
int RunHtml(const CommandArgs &args) {
  return RunSingle(args, {"html", OutputFormat::kHtml, kHtmlHelp});
}
int RunEvents(const CommandArgs &args) {
  return RunSingle(args, {"events", OutputFormat::kEvents, kEventsHelp});
}
int RunOdt(const CommandArgs &args) {
  return RunSingle(args, {"odt", OutputFormat::kOdt, kOdtHelp});
}
int RunDocx(const CommandArgs &args) {
  return RunSingle(args, {"docx", OutputFormat::kDocx, kDocxHelp});
}

}  // namespace wmtool
