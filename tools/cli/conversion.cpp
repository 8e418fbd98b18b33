// One document through the module into the sink of an output format.
#include "conversion.h"

#include "events_sink.h"
#include "html_sink.h"
#include "text_sink.h"

namespace wmtool {
namespace {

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

DamageReport JudgeDocument(const DocumentFile &file, const SessionResult &session) {
  return CheckDocument([&file](int64_t offset) { return file.ByteAt(offset); }, file.size(),
                       session.charsPastEnd);
}

Conversion ConvertDocument(const Module &module, DocumentFile &file, const std::string &name,
                           const ConversionSettings &settings, OutputFile *out) {
  Conversion result;
  result.inputBytes = file.size();
  const std::unique_ptr<Sink> sink = MakeSink(name, settings);
  SessionOptions options = settings.session;
  if (out != nullptr) {
    options.drain = [out](std::string &pending, std::string &error) {
      const bool written = out->Write(pending, error);
      pending.clear();
      return written;
    };
  }
  result.session = RunDocument(module, file, *sink, options);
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
  result.damage = JudgeDocument(file, result.session);
  return result;
}

}  // namespace wmtool
