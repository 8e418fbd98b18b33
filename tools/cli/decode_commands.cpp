// The subcommands text, html, events, odt, docx, pdf and png: one document to
// standard output or to a file.
#include <unistd.h>

#include <cstdio>

#include "commands.h"
#include "conversion.h"
#include "output_file.h"

namespace wmtool {
namespace {

// Runs one conversion from command line to committed output. Each Run function at the end hands
// RunSingle a name, an output format and a help text; the format then decides which options are
// accepted, which shared help pieces are printed and which checks apply. RunSingle goes through
// fixed stages: parse, answer help requests, validate settings, load the module, open the input,
// create the output, convert, commit. A failing stage reports its reason and returns kExitError at
// once. Commit comes last, so an output whose conversion failed, or whose damage --strict rejects,
// is never committed.
const char *const kOutputHelp =
    "  -o, --output FILE  write to FILE instead of standard output: a regular file\n"
    "                     appears whole or not at all and keeps its mode, a device or\n"
    "                     FIFO is written directly; never the input itself\n";
// Printed for every format except events, the same condition under which RunSingle adds the
// charset rules; the two must change together.
const char *const kCharsetHelp =
    "  --charset NAME     8-bit character set of bytes 128-255 (default latin1)\n"
    "  --help-charsets    list the character sets\n";
// RunSingle prints the command's text first and the shared option lines straight after it, so a
// text that lists options of its own keeps them at its end, in the same columns.
const char *const kTextHelp =
    "usage: wordmarc text [options] FILE|-\n"
    "Prints the document as UTF-8 plain text, a line per paragraph.  A page break\n"
    "ends its line with a form feed (byte 12) before the newline; the writer gives\n"
    "a page break a record of its own, so it usually stands as a line holding only\n"
    "a form feed, which pagers and printers take as a new page.  Bytes 32-126 are\n"
    "ASCII, bytes 128-255 go through the character set, other control characters\n"
    "are dropped, and the character 0xFFFF that the module emits for bytes read\n"
    "past the end of the input is never printed.  A paragraph's indent becomes\n"
    "leading spaces, one per 144 twips; tabs are tab characters.\n"
    "\n"
    "  --expand-tabs      spaces up to the document's tab stops instead of tab\n"
    "                     characters, 144 twips a column: a plain stop starts the\n"
    "                     text behind the tab on its column; a stop aligned on a\n"
    "                     character (a decimal tab) puts that character on the\n"
    "                     stop's column or, when the text has none, ends the text\n"
    "                     just before it; past the last stop, every eighth column\n";
const char *const kHtmlHelp =
    "usage: wordmarc html [options] FILE|-\n"
    "Prints the document as a standalone HTML5 page (UTF-8, stylesheet inline): a\n"
    "<p> per paragraph (an empty one as <p><br></p>), the text escaped, a page break\n"
    "as <hr class=\"wm-page-break\">.  The module's attributes become elements and\n"
    "classes that the stylesheet gives a look (restyle them at will):\n"
    "\n"
    "  attribute 10, raised text     <sup>\n"
    "  attribute 11, lowered text    <sub>\n"
    "  attribute 2                   <span class=\"wm-a2\">, bold\n"
    "  attribute 3                   <span class=\"wm-a3\">, underlined\n"
    "  attribute 4                   <span class=\"wm-a4\">, italic\n"
    "  attribute 12, framed          <span class=\"wm-a12\">, outlined\n"
    "  a region                      <span class=\"wm-region\">, tinted\n"
    "\n"
    "A paragraph's indent is margin-left and a line spacing other than single is\n"
    "line-height, in points (20 twips a point), in the style attribute of its <p>;\n"
    "the body is 12 pt monospace, whose characters are 144 twips wide, one column\n"
    "of the document.\n"
    "\n"
    "A paragraph whose tabs go to the document's tab stops is laid out on them as\n"
    "text --expand-tabs lines it up: each piece of text between tabs is an inline\n"
    "block (span.wm-tab-box, its width in ch) that starts on the column the text\n"
    "output gives it; behind a stop aligned on a character, the text before that\n"
    "character is a right-aligned block (wm-tab-box wm-tab-align) that ends on the\n"
    "stop, so the character itself stands on the stop.  The tab characters stay in\n"
    "the page, so its words are the text output's.\n"
    "\n"
    "Elsewhere tabs stay tab characters (white-space: pre-wrap, tab-size: 8).  A\n"
    "paragraph is held until it ends; one longer than 65536 characters is written\n"
    "from there on as it comes, its tabs as tab characters.\n"
    "\n"
    "  --title TEXT       the page title (default: the file's name)\n";
const char *const kOdtHelp =
    "usage: wordmarc odt [options] FILE|- -o OUT.odt\n"
    "Writes the document as an OpenDocument text (.odt) for word processors:\n"
    "\n"
    "  attributes 2, 3, 4, 12   bold, underlined, italic, outlined text styles\n"
    "  attributes 10, 11        style:text-position super / sub 58%\n"
    "  a region                 a shaded run (fo:background-color #D9D9D9)\n"
    "  a paragraph's indent     fo:margin-left, in points\n"
    "  line spacing             fo:line-height, a percentage (240 twips = 100%)\n"
    "  tab stops                style:tab-stop at its position less the indent (ODT\n"
    "                           measures from the indent); aligned on a character:\n"
    "                           style:type=\"char\" on that character, or a right stop\n"
    "                           for a character without a printable form; a leader\n"
    "                           as style:leader-text\n"
    "  a page break             fo:break-before=\"page\" on the next paragraph\n"
    "  the title, the producer  dc:title and meta:generator wordmarc/VERSION in\n"
    "                           meta.xml\n"
    "Lengths in points have at most two decimals.\n"
    "\n";
const char *const kDocxHelp =
    "usage: wordmarc docx [options] FILE|- -o OUT.docx\n"
    "Writes the document as an Office Open XML document (.docx) for word processors:\n"
    "\n"
    "  attributes 2, 3, 4, 12   <w:b/>, <w:u w:val=\"single\"/>, <w:i/>, <w:outline/>\n"
    "  attributes 10, 11        <w:vertAlign> superscript / subscript\n"
    "  a region                 <w:shd> with fill D9D9D9\n"
    "  a paragraph's indent     <w:ind w:left>, in twips\n"
    "  line spacing             <w:spacing w:line w:lineRule=\"auto\">\n"
    "  tab stops                <w:tab> at its position; aligned on a character:\n"
    "                           decimal, or right for a character without a\n"
    "                           printable form; a leader as dot, hyphen, underscore\n"
    "                           or middleDot\n"
    "  a page break             <w:pageBreakBefore/> on the next paragraph\n"
    "  the title, the producer  dc:title in docProps/core.xml, Application\n"
    "                           wordmarc/VERSION in docProps/app.xml\n"
    "\n"
    "A DOCX stop aligns on a character only as a decimal stop, on the reader's\n"
    "decimal separator: a stop aligned on . comes out right; for any other\n"
    "character the settings name the document's first such character as the\n"
    "decimal symbol (w:decimalSymbol), but readers align as they see fit\n"
    "(LibreOffice aligns on . whatever the settings say).  ODT keeps the character.\n"
    "\n";
// What odt and docx share.
const char *const kExportHelp =
    "Attributes and regions switch exactly where the module opens and closes them;\n"
    "the re-opening of an attribute at a chunk start continues its run, so\n"
    "--chunked gives the same bytes.  Characters go through the character set as\n"
    "for text; control characters and anything else XML 1.0 forbids are dropped.\n"
    "The page is A4 with 2 cm margins, the face 12-point Liberation Mono (144 twips\n"
    "a character, the document's column), default tabs every eighth column.  The\n"
    "same document always gives the same bytes: every zip entry is dated\n"
    "1980-01-01 00:00, has no extra fields, and the entries stand in a fixed order\n"
    "(ODT's mimetype first and stored).\n"
    "\n"
    "The zip is built in an unnamed temporary file under $TMPDIR (default /tmp) and\n"
    "copied to the output once complete, so nothing is left behind, and memory\n"
    "stays that of one paragraph whatever the document's size.  A temporary file\n"
    "that cannot be made or written is an error naming the folder.\n"
    "\n"
    "  --title TEXT       the title in the document's metadata (default: the file's\n"
    "                     name)\n";
// Takes the place of kOutputHelp for formats where IsBinary holds; the terminal refusal it
// describes is the isatty check in RunSingle.
const char *const kDocumentOutputHelp =
    "  -o, --output FILE  write to FILE: a regular file appears whole or not at all and\n"
    "                     keeps its mode, a device or FIFO is written directly; never the\n"
    "                     input itself.  Without -o the document goes to standard output,\n"
    "                     unless that is a terminal; -o - writes it there all the same\n";
const char *const kPdfHelp =
    "usage: wordmarc pdf [options] FILE|- -o OUT.pdf\n"
    "Writes the document as printed pages in a PDF: the columns of 'text\n"
    "--expand-tabs' in DejaVu Sans Mono (embedded; the text selectable), lines\n"
    "wrapped at the document's margins and centred on the page, the module's line\n"
    "pitch (12 pt single spacing), bold, italic, underlined, framed, raised and\n"
    "lowered characters, shaded regions, and a new page at each page break.\n"
    "\n"
    "  --title TEXT       the title in the PDF's metadata (default: the file's name)\n";
// The range given for --width repeats the ParseCount bounds in RunSingle, while the defaults are
// whatever ConversionSettings holds when an option is absent.
const char *const kPngHelp =
    "usage: wordmarc png [options] FILE|- -o OUT.png\n"
    "Draws one page of the document, laid out as 'wordmarc pdf' lays it out, as a\n"
    "PNG image; the document is read only as far as that page.\n"
    "  --page N           the page, from 1 (default 1)\n"
    "  --width PX         the image's width in pixels, 1 to 4096 (default 800; 128\n"
    "                     makes a thumbnail); the height follows the paper\n";
const char *const kEventsHelp =
    "usage: wordmarc events [options] FILE|-\n"
    "Prints every output-routine call of the module, in call order, as a line of\n"
    "JSON, {\"call\":\"NAME\",\"args\":[...]}: NAME one of SOEmitChar, SOEmitSpecial,\n"
    "SOEmitTabStop, SOEmitBreak, SODeclareSection, SOReportFailure, SOSetSpacing,\n"
    "SOSetProperty, and args the routine's own arguments as integers (SOEmitTabStop:\n"
    "kind, alignChar, leaderChar, tabPosition).\n"
    "\n"
    "A break also carries the program's answer,\n"
    "{\"call\":\"SOEmitBreak\",\"args\":[1,0],\"answer\":0}.  After the open comes\n"
    "{\"call\":\"VwStreamOpen\",\"result\":R}, after each read\n"
    "{\"call\":\"VwStreamRead\",\"result\":R}.\n"
    "\n"
    "For a file the module refuses, the trace is the one line\n"
    "{\"call\":\"VwStreamOpen\",\"result\":9} on standard output (-o writes no file),\n"
    "the error goes to standard error and the status is 2.  The trace never carries\n"
    "the warning about a damaged document.\n"
    "\n"
    "  --balance          also tell on standard error whether the attribute opens and\n"
    "                     closes, the regions and the tab sets balance, each mismatch\n"
    "                     counted: \"wordmarc: memo.wm: balanced: 5 attribute opens,\n"
    "                     5 closes; 0 region begins, 0 ends; 2 tab sets, 2 ends\".  A\n"
    "                     chunk start's re-opening of the attributes still open is no\n"
    "                     mismatch; a region open when a read stops (--chunked) is,\n"
    "                     since the module never ends it\n";

// Describes one subcommand to RunSingle. It holds bare pointers and owns nothing, which works
// because the callers pass string literals and the file-level help constants, both of which last
// for the whole run.
struct Command {
  const char *name;
  OutputFormat format;
  // May contain percent signs, as the ODT text does in 58%, since it is printed as an argument and
  // not as a format.
  const char *help;
};

// Does the work of every subcommand here. Returns kExitOk after help, after a character set
// listing or after a successful commit, and kExitError otherwise; a damaged document without
// --strict still counts as success.
int RunSingle(const CommandArgs &argv, const Command &command) {
  const OutputFormat format = command.format;
  // A fresh vector on each call, so the rules added below for one format don't leak into another.
  std::vector<OptionRule> rules = DecodingOptions();
  rules.push_back({"output", 'o', true});
  // events prints the routines' integers untranslated, so it gets no character set rules;
  // CharsetOption below then works with its default, latin1.
  if (format != OutputFormat::kEvents) {
    rules.push_back({"charset", 0, true});
    rules.push_back({"help-charsets", 0, false});
  }
  if (format == OutputFormat::kText) rules.push_back({"expand-tabs", 0, false});
  if (format == OutputFormat::kEvents) rules.push_back({"balance", 0, false});
  // Of the formats run here, html, odt, docx and pdf pass this test and take a title.
  if (format != OutputFormat::kText && format != OutputFormat::kEvents &&
      format != OutputFormat::kPng) {
    rules.push_back({"title", 0, true});
  }
  // pdf and png share one page layout, so the same flag governs both the --paper rule and the
  // paper section of the help.
  const bool paged = format == OutputFormat::kPdf || format == OutputFormat::kPng;
  if (paged) rules.push_back({"paper", 0, true});
  if (format == OutputFormat::kPng) {
    rules.push_back({"page", 0, true});
    rules.push_back({"width", 0, true});
  }
  // Parse problems wait in error(), so that is tested before any option is read.
  const Arguments args(argv, rules);
  const std::string name = command.name;
  if (!args.error().empty()) {
    ReportError(name, args.error() + " (see 'wordmarc " + name + " --help')");
    return kExitError;
  }
  // Answered before the FILE count and before the module is loaded, so --help works with no
  // operand and no module present.
  if (args.Has("help")) {
    const bool zipped = format == OutputFormat::kOdt || format == OutputFormat::kDocx;
    // Seven strings for seven %s: pieces that don't apply are passed as empty strings so the
    // argument count always matches. For docx that gives its own text, kExportHelp, the charset
    // lines, nothing for paper, then kDocumentOutputHelp and the shared options.
    std::printf("%s%s%s%s%s%s%s", command.help, zipped ? kExportHelp : "",
                format != OutputFormat::kEvents ? kCharsetHelp : "", paged ? kPaperHelp : "",
                IsBinary(format) ? kDocumentOutputHelp : kOutputHelp, kStrictHelp,
                kReadingOptionsHelp);
    return kExitOk;
  }
  if (args.Has("help-charsets")) {
    PrintCharsets();
    return kExitOk;
  }
  // Both a missing FILE and a second one end here, and positional()[0] further down relies on it.
  if (args.positional().size() != 1) {
    ReportError(name,
                "takes one FILE, or - for standard input (see 'wordmarc " + name + " --help')");
    return kExitError;
  }
  // Only a missing -o triggers this, so -o - passes even on a terminal although both end up with
  // the target -. A redirected or piped standard output passes too, since isatty then gives 0.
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
  // The two checks share one error string. When the character set is unknown the || stops before
  // PaperOption runs, so the message can't be overwritten by a second one. Paper is looked up for
  // every format, also for those without a --paper rule.
  if (settings.charset == nullptr || !PaperOption(args, settings.paper, error)) {
    ReportError(name, error);
    return kExitError;
  }
  if (const auto page = args.Value("page")) {
    // The upper bound keeps the later cast to int in range: 1000000000 is below 2147483647, the
    // largest 32-bit int. A value outside the bounds comes back empty, so --page 0 gives the
    // error.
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
  // Loaded after the cheaper option checks, so a bad --page or --width is reported without loading
  // anything. Being declared before file and out, it is destroyed after them, and so outlives the
  // conversion that uses all three.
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
  const std::optional<uint64_t> readLimit = ReadLimitOption(args, error);
  // Empty means an unusable --max-input-mb; when the option is absent the default limit comes back
  // instead, so the dereference below always has a value.
  if (!readLimit) {
    ReportError(name, error);
    return kExitError;
  }
  std::unique_ptr<wmhost::File> file;
  const wmhost::Status opened = wmhost::OpenPath(path, file, *readLimit);
  if (!opened.ok()) {
    ReportError(path, opened.message());
    return kExitError;
  }
  wmhost::OutputOptions where;
  where.newMode = OutputModeFor(path);
  if (path != "-") {
    // Device and inode name the file itself rather than one of its paths, so an output given as
    // another hard link to the input carries the same pair. An input that yields no identity adds
    // nothing.
    if (const auto id = RegularIdentityOf(path)) where.protect.push_back({id->device, id->inode});
  }
  // The first step that can touch the target; every failure above returns without having made an
  // output.
  const std::unique_ptr<OutputFile> out = OutputFile::Create(target, error, where);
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
  // Damage isn't a failure of the conversion: result.ok() holds, so the verdict decides
  // separately. With --strict the return skips Commit; without it the warning goes out, the output
  // is committed and the status stays kExitOk.
  if (result.verdict.damaged()) {
    if (args.Has("strict")) {
      ReportError(path, result.verdict.text());
      return kExitError;
    }
    ReportError(path, "warning: " + result.verdict.text());
  }
  // Writing can still fail at this last step, so success is returned only once it has passed.
  if (!out->Commit(error)) {
    ReportError(target, error);
    return kExitError;
  }
  return kExitOk;
}

}  // namespace

// The Command temporary lives until RunSingle returns, so the reference taken there stays valid
// throughout. The name has to be the word typed on the command line, as the --help hint repeats
// it.
int RunText(const CommandArgs &args) {
  return RunSingle(args, {"text", OutputFormat::kText, kTextHelp});
}
int RunHtml(const CommandArgs &args) {
  return RunSingle(args, {"html", OutputFormat::kHtml, kHtmlHelp});
}
int RunEvents(const CommandArgs &args) {
  return RunSingle(args, {"events", OutputFormat::kEvents, kEventsHelp});
}
// Shares its rules and checks with docx; the two differ in the format value and the help text.
int RunOdt(const CommandArgs &args) {
  return RunSingle(args, {"odt", OutputFormat::kOdt, kOdtHelp});
}
int RunDocx(const CommandArgs &args) {
  return RunSingle(args, {"docx", OutputFormat::kDocx, kDocxHelp});
}
int RunPdf(const CommandArgs &args) {
  return RunSingle(args, {"pdf", OutputFormat::kPdf, kPdfHelp});
}
// Takes the pdf rules without --title, plus --page and --width.
int RunPng(const CommandArgs &args) {
  return RunSingle(args, {"png", OutputFormat::kPng, kPngHelp});
}

}  // namespace wmtool
