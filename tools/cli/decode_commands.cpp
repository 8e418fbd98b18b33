// The subcommands text, html and events, and the conversion they share with
// the batch converter.
#include <cstdio>

#include "commands.h"
#include "conversion.h"
#include "events_sink.h"
#include "html_sink.h"
#include "output_file.h"
#include "text_sink.h"

namespace wmtool {
namespace {

constexpr uint32_t kMaxBufferKb = 1u << 20;

std::string BaseName(const std::string &path) {
  if (path == "-") return "standard input";
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::unique_ptr<Sink> MakeSink(const std::string &path, const ConversionSettings &settings) {
  switch (settings.format) {
    case OutputFormat::kText:
      return std::make_unique<TextSink>(TextOptions{settings.expandTabs, settings.charset});
    case OutputFormat::kHtml:
      return std::make_unique<HtmlSink>(
          HtmlOptions{settings.title.empty() ? BaseName(path) : settings.title, settings.charset});
    case OutputFormat::kEvents: return std::make_unique<EventsSink>();
  }
  return nullptr;
}

const char *const kTextHelp =
    "usage: wordmarc text [options] FILE|-\n"
    "Prints the document as UTF-8 plain text: a line per paragraph.\n"
    "  --expand-tabs      spaces up to the document's tab stops instead of tab characters\n"
    "  --charset NAME     8-bit character set of bytes 128-255 (default latin1; see "
    "--help-charsets)\n"
    "  -o, --output FILE  write to FILE (whole or not at all) instead of standard output\n";
const char *const kHtmlHelp =
    "usage: wordmarc html [options] FILE|-\n"
    "Prints the document as a standalone HTML5 page.\n"
    "  --charset NAME     8-bit character set of bytes 128-255 (default latin1)\n"
    "  --title TEXT       the page title (default: the file's name)\n"
    "  -o, --output FILE  write to FILE (whole or not at all) instead of standard output\n";
const char *const kEventsHelp =
    "usage: wordmarc events [options] FILE|-\n"
    "Prints every output-routine call of the module as a line of JSON:\n"
    "  {\"call\":\"NAME\",\"args\":[...]}, a break with \"answer\", the open and each\n"
    "  read with \"result\".\n"
    "  -o, --output FILE  write to FILE (whole or not at all) instead of standard output\n";
const char *const kDecodingHelp =
    "  --chunked          answer 1 at every break and read again, as a paging host does\n"
    "  --buffer-kb N      the module's input buffer in kilobytes (global option 112)\n"
    "  --module PATH      the module to load (default: libwordmarc.so beside the program)\n"
    "  -h, --help         this help\n";

void PrintCharsets() {
  std::printf("character sets for --charset:\n");
  for (const auto &[name, description] : Charset::Names()) {
    std::printf("  %-28s %s\n", name.c_str(), description.c_str());
  }
}

int RunSingle(const CommandArgs &argv, OutputFormat format, const char *help) {
  std::vector<OptionSpec> specs = DecodingOptions();
  specs.push_back({"output", 'o', true});
  if (format != OutputFormat::kEvents) specs.push_back({"charset", 0, true});
  if (format == OutputFormat::kText) specs.push_back({"expand-tabs", 0, false});
  if (format == OutputFormat::kHtml) specs.push_back({"title", 0, true});
  specs.push_back({"help-charsets", 0, false});
  const Arguments args(argv, specs);
  const std::string command = format == OutputFormat::kText   ? "text"
                              : format == OutputFormat::kHtml ? "html"
                                                              : "events";
  if (!args.error().empty()) {
    ReportError(command, args.error() + " (see 'wordmarc " + command + " --help')");
    return kExitError;
  }
  if (args.Has("help")) {
    std::printf("%s%s", help, kDecodingHelp);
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
  settings.session.chunked = args.Has("chunked");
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
  const std::unique_ptr<OutputFile> out = OutputFile::Create(target, error);
  if (!out) {
    ReportError(target, error);
    return kExitError;
  }
  const Conversion result = ConvertDocument(*module, path, settings, out.get());
  if (!result.ok()) {
    // On standard output the trace shows the open's answer all the same.
    if (format == OutputFormat::kEvents && target == "-") out->Write(result.output, error);
    ReportError(path, result.error);
    return kExitError;
  }
  if (!out->Commit(error)) {
    ReportError(target, error);
    return kExitError;
  }
  return kExitOk;
}

}  // namespace

std::optional<OutputFormat> ParseOutputFormat(const std::string &name) {
  if (name == "text" || name == "txt") return OutputFormat::kText;
  if (name == "html") return OutputFormat::kHtml;
  if (name == "events") return OutputFormat::kEvents;
  return std::nullopt;
}

const char *OutputExtension(OutputFormat format) {
  switch (format) {
    case OutputFormat::kText: return ".txt";
    case OutputFormat::kHtml: return ".html";
    case OutputFormat::kEvents: return ".jsonl";
  }
  return "";
}

Conversion ConvertDocument(const Module &module, const std::string &path,
                           const ConversionSettings &settings, OutputFile *out) {
  Conversion result;
  std::unique_ptr<DocumentFile> file = DocumentFile::Open(path, result.error);
  if (!file) return result;
  result.inputBytes = file->size();
  const std::unique_ptr<Sink> sink = MakeSink(path, settings);
  SessionOptions options = settings.session;
  if (out != nullptr) {
    options.drain = [out](std::string &pending, std::string &error) {
      const bool written = out->Write(pending, error);
      pending.clear();
      return written;
    };
  }
  result.session = RunDocument(module, *file, *sink, options);
  if (!result.session.ok()) {
    result.error = result.session.error;
    result.output = std::move(sink->pending());  // the trace up to the failure
    return result;
  }
  if (out == nullptr) {
    result.output = std::move(sink->pending());
  } else if (!out->Write(sink->pending(), result.error)) {
    return result;
  }
  return result;
}

std::vector<OptionSpec> DecodingOptions() {
  return {{"module", 0, true}, {"buffer-kb", 0, true}, {"chunked", 0, false}, {"help", 'h', false}};
}

std::unique_ptr<Module> LoadModule(const Arguments &args, std::string &error) {
  std::optional<uint32_t> kilobytes;
  if (const auto value = args.Value("buffer-kb")) {
    kilobytes = ParseCount(*value, 1, kMaxBufferKb);
    if (!kilobytes) {
      error = "--buffer-kb takes a number of kilobytes from 1 to " + std::to_string(kMaxBufferKb) +
              ", not '" + *value + "'";
      return nullptr;
    }
  }
  std::unique_ptr<Module> module =
      Module::Load(args.Value("module").value_or(Module::DefaultPath()), error);
  if (module && kilobytes && !module->SetBufferSizeKb(*kilobytes, error)) return nullptr;
  return module;
}

const Charset *CharsetOption(const Arguments &args, std::string &error) {
  const std::string name = args.Value("charset").value_or("latin1");
  const Charset *set = Charset::Named(name);
  if (set == nullptr) error = "unknown character set '" + name + "' (see --help-charsets)";
  return set;
}

int RunText(const CommandArgs &args) { return RunSingle(args, OutputFormat::kText, kTextHelp); }
int RunHtml(const CommandArgs &args) { return RunSingle(args, OutputFormat::kHtml, kHtmlHelp); }
int RunEvents(const CommandArgs &args) {
  return RunSingle(args, OutputFormat::kEvents, kEventsHelp);
}

void ReportError(const std::string &what, const std::string &reason) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, what.c_str(), reason.c_str());
}

}  // namespace wmtool
