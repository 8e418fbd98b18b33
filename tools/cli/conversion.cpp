// One document through the host library's converter of an output format.
#include "conversion.h"

#include <cstdio>

#include "convert/balance.h"
#include "convert/convert.h"

namespace wmtool {
namespace {

std::string BaseName(const std::string &path) {
  if (path == "-") return "standard input";
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int FormatCode(OutputFormat format) {
  switch (format) {
    case OutputFormat::kText: return WMH_FORMAT_TEXT;
    case OutputFormat::kHtml: return WMH_FORMAT_HTML;
    case OutputFormat::kEvents: return WMH_FORMAT_EVENTS;
    case OutputFormat::kOdt: return WMH_FORMAT_ODT;
    case OutputFormat::kDocx: return WMH_FORMAT_DOCX;
  }
  return WMH_FORMAT_TEXT;
}

// The converter's bytes into the output file, or kept when there is none.
class ConversionOutput : public wmhost::ByteOutput {
 public:
  ConversionOutput(OutputFile *file, std::string &kept) : file_(file), kept_(kept) {}
  bool Write(const char *bytes, size_t count) override {
    if (file_ == nullptr) {
      kept_.append(bytes, count);
      return true;
    }
    return file_->Write(std::string_view(bytes, count), error);
  }
  std::string error;  // why the output file took no more

 private:
  OutputFile *file_;
  std::string &kept_;
};

}  // namespace

void PastEndCounter::Characters(const int32_t *chars, size_t count) {
  if (file_ != nullptr) {
    const wmh_file_counters &read = file_->counters();
    if (read.bytes_placed >= read.bytes_requested) return;
  }
  for (size_t i = 0; i < count; ++i) count_ += chars[i] == SO_CHAR_PAST_END;
}

std::optional<OutputFormat> ParseOutputFormat(const std::string &name) {
  if (name == "text" || name == "txt") return OutputFormat::kText;
  if (name == "html") return OutputFormat::kHtml;
  if (name == "events") return OutputFormat::kEvents;
  if (name == "odt") return OutputFormat::kOdt;
  if (name == "docx") return OutputFormat::kDocx;
  return std::nullopt;
}

const char *OutputExtension(OutputFormat format) {
  switch (format) {
    case OutputFormat::kText: return ".txt";
    case OutputFormat::kHtml: return ".html";
    case OutputFormat::kEvents: return ".jsonl";
    case OutputFormat::kOdt: return ".odt";
    case OutputFormat::kDocx: return ".docx";
  }
  return "";
}

bool IsBinary(OutputFormat format) {
  return format == OutputFormat::kOdt || format == OutputFormat::kDocx;
}

int BreakPolicy(OutputFormat format, bool chunked) {
  if (!chunked) return WMH_POLICY_ONE_CHUNK;
  // The trace is the module's own; text and HTML are the document's.
  return format == OutputFormat::kEvents ? WMH_POLICY_STOP_RAW : WMH_POLICY_AS_ONE_CHUNK;
}

DamageReport JudgeDocument(const wmhost::File &file, int64_t charsPastEnd) {
  return CheckDocument([&file](int64_t offset) { return file.ByteAt(offset); }, file.size(),
                       charsPastEnd);
}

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
  PastEndCounter pastEnd(file);
  options.observer = &pastEnd;
  ConversionOutput output(out, result.output);
  const wmhost::Status status = wmhost::Convert(module, file, options, output, &result.run);
  if (settings.reportBalance && result.run.open_result == WM_OK) {
    std::fprintf(stderr, "wordmarc: %s: %s\n", name.c_str(),
                 wmhost::BalanceText(result.run.balance).c_str());
  }
  if (!status.ok()) {
    result.error =
        status.code() == WMH_ERR_OUTPUT && !output.error.empty() ? output.error : status.message();
    return result;
  }
  result.damage = JudgeDocument(file, pastEnd.count());
  return result;
}

}  // namespace wmtool
