// The subcommands text, html and events: one document to standard output
// or to a file.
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
const char *const kEventsHelp =
    "usage: wordmarc events [options] FILE|-\n"
    "Prints every output-routine call of the module as a line of JSON:\n"
    "  {\"call\":\"NAME\",\"args\":[...]}, a break with \"answer\", the open and each\n"
    "  read with \"result\".\n"
    "  --balance          also tell on standard error whether the attribute opens and\n"
    "                     closes, the regions and the tab sets balance\n";

int RunSingle(const CommandArgs &argv, OutputFormat format, const char *help) {
  std::vector<OptionRule> rules = DecodingOptions();
  rules.push_back({"output", 'o', true});
  if (format != OutputFormat::kEvents) {
    rules.push_back({"charset", 0, true});
    rules.push_back({"help-charsets", 0, false});
  }
  if (format == OutputFormat::kText) rules.push_back({"expand-tabs", 0, false});
  if (format == OutputFormat::kEvents) rules.push_back({"balance", 0, false});
  if (format == OutputFormat::kHtml) rules.push_back({"title", 0, true});
  const Arguments args(argv, rules);
  const std::string command = format == OutputFormat::kText   ? "text"
                              : format == OutputFormat::kHtml ? "html"
                                                              : "events";
  if (!args.error().empty()) {
    ReportError(command, args.error() + " (see 'wordmarc " + command + " --help')");
    return kExitError;
  }
  if (args.Has("help")) {
    std::printf("%s%s%s", help, kOutputHelp, kDecodingOptionsHelp);
    return kExitOk;
  }
  if (args.Has("help-charsets")) {
    PrintCharsets();
    return kExitOk;
  }
  if (args.positional().size() != 1) {
    ReportError(command,
                "takes one FILE, or - for standard input (see 'wordmarc " + command + " --help')");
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
    ReportError(command, error);
    return kExitError;
  }
  const std::unique_ptr<Module> module = LoadModule(args, error);
  if (!module) {
    ReportError(command, error);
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
  if (result.damage.damage != Damage::kNone) {
    if (args.Has("strict")) {
      ReportError(path, result.damage.Message());
      return kExitError;
    }
    ReportError(path, "warning: " + result.damage.Message());
  }
  if (!out->Commit(error)) {
    ReportError(target, error);
    return kExitError;
  }
  return kExitOk;
}

}  // namespace

int RunText(const CommandArgs &args) { return RunSingle(args, OutputFormat::kText, kTextHelp); }
int RunHtml(const CommandArgs &args) { return RunSingle(args, OutputFormat::kHtml, kHtmlHelp); }
int RunEvents(const CommandArgs &args) {
  return RunSingle(args, OutputFormat::kEvents, kEventsHelp);
}

}  // namespace wmtool
