// One document through the host library's converter of an output format.
#include "conversion.h"

#include <cstdio>

#include "batch/plan.h"
#include "convert/balance.h"
#include "convert/convert.h"

namespace wmtool {
namespace {

// The part after the last slash, so in/a.wm gives a.wm; it serves as the default title.
std::string BaseName(const std::string &path) {
  if (path == "-") return "standard input";
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The converter's bytes into the output file, or kept when there is none.
class ConversionOutput : public wmhost::ByteOutput {
 public:
  // Keeps the pointer and the reference without owning either, so both must outlive the
  // conversion.
  ConversionOutput(OutputFile *file, std::string &kept) : file_(file), kept_(kept) {}
  bool Write(const char *bytes, size_t count) override {
    if (file_ == nullptr) {
      kept_.append(bytes, count);
      return true;
    }
    // On failure the reason stays in error, since the bool returned here cannot carry it;
    // ConvertDocument reads it afterwards.
    return file_->Write(std::string_view(bytes, count), error);
  }
  std::string error;  // why the output file took no more

 private:
  OutputFile *file_;
  std::string &kept_;
};

}  // namespace

// The names must match exactly, in lower case. An empty name gives nothing, which is how a missing
// -t is caught in the convert command.
std::optional<OutputFormat> ParseOutputFormat(const std::string &name) {
  if (name == "text" || name == "txt") return OutputFormat::kText;
  if (name == "html") return OutputFormat::kHtml;
  if (name == "events") return OutputFormat::kEvents;
  if (name == "odt") return OutputFormat::kOdt;
  if (name == "docx") return OutputFormat::kDocx;
  if (name == "pdf") return OutputFormat::kPdf;
  if (name == "png") return OutputFormat::kPng;
  return std::nullopt;
}

int FormatCode(OutputFormat format) {
  // Each enumerator has its case and there is no default, so a compiler can warn when a new format
  // is not handled; the return below serves values outside the enumeration.
  switch (format) {
    case OutputFormat::kText: return WMH_FORMAT_TEXT;
    case OutputFormat::kHtml: return WMH_FORMAT_HTML;
    case OutputFormat::kEvents: return WMH_FORMAT_EVENTS;
    case OutputFormat::kOdt: return WMH_FORMAT_ODT;
    case OutputFormat::kDocx: return WMH_FORMAT_DOCX;
    case OutputFormat::kPdf: return WMH_FORMAT_PDF;
    case OutputFormat::kPng: return WMH_FORMAT_PNG;
  }
  return WMH_FORMAT_TEXT;
}

const char *OutputExtension(OutputFormat format) {
  return wmhost::OutputExtension(FormatCode(format));
}

bool IsBinary(OutputFormat format) {
  return format == OutputFormat::kOdt || format == OutputFormat::kDocx ||
         format == OutputFormat::kPdf || format == OutputFormat::kPng;
}

int BreakPolicy(OutputFormat format, bool chunked) {
  if (!chunked) return WMH_POLICY_ONE_CHUNK;
  // The trace is the module's own; text and HTML are the document's.
  return format == OutputFormat::kEvents ? WMH_POLICY_STOP_RAW : WMH_POLICY_AS_ONE_CHUNK;
}

const char *const kPaperHelp =
    "  --paper a4|letter  the paper (default: Letter where the locale's LC_PAPER says so,\n"
    "                     else A4)\n";

bool PaperOption(const Arguments &args, int &paper, std::string &error) {
  const std::optional<std::string> value = args.Value("paper");
  // Set before the option is looked at, so paper has a defined value on every return, the failing
  // one included.
  paper = WMH_PAPER_DEFAULT;
  if (!value) return true;
  if (*value == "a4" || *value == "A4") {
    paper = WMH_PAPER_A4;
  } else if (*value == "letter" || *value == "Letter") {
    paper = WMH_PAPER_LETTER;
  } else {
    error = "--paper takes a4 or letter, not '" + *value + "'";
    return false;
  }
  return true;
}

// Fills the converter's options from the settings, runs it with an output that writes to out or
// collects in result.output, and then judges the document. A failure is told through result.error,
// with the counts in result.run as far as the converter set them.
Conversion ConvertDocument(const wmhost::Module &module, wmhost::File &file,
                           const std::string &name, const ConversionSettings &settings,
                           OutputFile *out) {
  Conversion result;
  result.inputBytes = file.size();
  wmhost::ConvertOptions options;
  options.format = FormatCode(settings.format);
  options.expandTabs = settings.expandTabs;
  options.charset = settings.charset;
  options.title = settings.title.empty() ? BaseName(name) : settings.title;
  options.policy = BreakPolicy(settings.format, settings.chunked);
  options.balance = settings.reportBalance;
  options.paper = settings.paper;
  options.page = settings.page;
  options.widthPixels = settings.widthPixels;
  // Must be in the options before Convert runs, because Judge needs the count it gathers during
  // the run.
  PastEndCounter pastEnd(file);
  options.observer = &pastEnd;
  ConversionOutput output(out, result.output);
  const wmhost::Status status = wmhost::Convert(module, file, options, output, &result.run);
  // Printed before the status is checked, so a conversion that fails after the document opened
  // still shows its balance.
  if (settings.reportBalance && result.run.open_result == WM_OK) {
    std::fprintf(stderr, "wordmarc: %s: %s\n", name.c_str(),
                 wmhost::BalanceText(result.run.balance).c_str());
  }
  if (!status.ok()) {
    // For an output error the file's own reason is preferred to the general status text, if there
    // is one.
    result.error =
        status.code() == WMH_ERR_OUTPUT && !output.error.empty() ? output.error : status.message();
    // A failed conversion is not judged: verdict keeps its default value.
    return result;
  }
  result.verdict = wmhost::Judge(file, result.run.open_result, pastEnd.count());
  return result;
}

}  // namespace wmtool
