// The subcommands text, html, events, odt, docx, pdf and png: one document to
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
const char *const kPdfHelp =
    "usage: wordmarc pdf [options] FILE|- -o OUT.pdf\n"
    "Writes the document as printed pages in a PDF: the columns of 'text\n"
    "--expand-tabs' in DejaVu Sans Mono (embedded; the text selectable), lines\n"
    "wrapped at the document's margins and centred on the page, the module's line\n"
    "pitch (12 pt single spacing), bold, italic, underlined, framed, raised and\n"
    "lowered characters, shaded regions, and a new page at each page break.\n";
const char *const kPngHelp =
    "usage: wordmarc png [options] FILE|- -o OUT.png\n"
    "Draws one page of the document, laid out as 'wordmarc pdf' lays it out, as a\n"
    "PNG image; the document is read only as far as that page.\n"
    "  --page N           the page, from 1 (default 1)\n"
    "  --width PX         the image's width in pixels, 1 to 4096 (default 800; 128\n"
    "                     makes a thumbnail); the height follows the paper\n";
const char *const kPageCharsetHelp =
    "  --charset NAME     8-bit character set of bytes 128-255 (default latin1)\n"
    "  --help-charsets    list the character sets\n";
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
  if (format != OutputFormat::kText && format != OutputFormat::kEvents &&
      format != OutputFormat::kPng) {
    rules.push_back({"title", 0, true});
  }
  const bool paged = format == OutputFormat::kPdf || format == OutputFormat::kPng;
  if (paged) rules.push_back({"paper", 0, true});
  if (format == OutputFormat::kPng) {
    rules.push_back({"page", 0, true});
    rules.push_back({"width", 0, true});
  }
  const Arguments args(argv, rules);
  const std::string name = command.name;
  if (!args.error().empty()) {
    ReportError(name, args.error() + " (see 'wordmarc " + name + " --help')");
    return kExitError;
  }
  if (args.Has("help")) {
    const char *documentHelp = format == OutputFormat::kPng ? kPageCharsetHelp
                               : IsBinary(format)           ? kDocumentHelp
                                                            : "";
    std::printf("%s%s%s%s%s", command.help, documentHelp, paged ? kPaperHelp : "",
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
  if (settings.charset == nullptr || !PaperOption(args, settings.paper, error)) {
    ReportError(name, error);
    return kExitError;
  }
  if (const auto page = args.Value("page")) {
    const std::optional<uint32_t> n = ParseCount(*page, 1, 1000000000);
    if (!n) {
      ReportError(name, "--page takes a page number from 1, not '" + *page + "'");
      return kExitError;
    }
    settings.page = static_cast<int>(*n);
  }
  if (const auto width = args.Value("width")) {
    const std::optional<uint32_t> n = ParseCount(*width, 1, 4096);
    if (!n) {
      ReportError(name, "--width takes a number of pixels from 1 to 4096, not '" + *width + "'");
      return kExitError;
    }
    settings.widthPixels = static_cast<int>(*n);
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
int RunPdf(const CommandArgs &args) {
  return RunSingle(args, {"pdf", OutputFormat::kPdf, kPdfHelp});
}
int RunPng(const CommandArgs &args) {
  return RunSingle(args, {"png", OutputFormat::kPng, kPngHelp});
}

}  // namespace wmtool
