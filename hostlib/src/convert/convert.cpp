/*
 * Chooses the sink for an output format and drives a document's session through it. Convert chains
 * the converter with an optional balance counter and an optional observer, runs the session, then
 * settles the held output, the result and the status, in that order. Identify runs a session into
 * a plain Sink and keeps only the counts. PDF bytes pass through a holding buffer, so that a
 * refused file leaves the output untouched.
 */
#include "convert/convert.h"

#include <optional>
#include <string>

#include "convert/balance.h"
#include "convert/event_trace_sink.h"
#include "convert/html_sink.h"
#include "convert/text_sink.h"
#include "export/docx_exporter.h"
#include "export/odt_exporter.h"
#ifdef WORDMARC_HAVE_RENDER
#include "render/render_sink.h"
#endif
#include "wordmarc_host_version.h"

namespace wmhost {

bool CanRender() {
#ifdef WORDMARC_HAVE_RENDER
  return true;
#else
  return false;
#endif
}

std::unique_ptr<Sink> MakeConverter(const ConvertOptions &options, ByteOutput &out,
                                    Status &status) {
  // A null charset means Latin-1. The sinks keep the pointer, so a caller's charset must outlive
  // the converter.
  const Charset *charset = options.charset != nullptr ? options.charset : &Charset::Latin1();
  switch (options.format) {
    case WMH_FORMAT_TEXT:
      return std::make_unique<TextSink>(TextOptions{options.expandTabs, charset}, out);
    case WMH_FORMAT_HTML:
      return std::make_unique<HtmlSink>(HtmlOptions{options.title, charset}, out);
    case WMH_FORMAT_EVENTS: return std::make_unique<EventTraceSink>(out);
    case WMH_FORMAT_ODT:
    case WMH_FORMAT_DOCX: {
      ExportOptions exported;
      // Captures the pointer by value: the exporter calls this after MakeConverter has returned
      // and its locals are gone.
      exported.decode = [charset](uint32_t byte) { return charset->Decode(byte); };
      exported.title = options.title;
      exported.version = WMH_VERSION;
      if (options.format == WMH_FORMAT_ODT) {
        return std::make_unique<OdtExporter>(out, std::move(exported));
      }
      return std::make_unique<DocxExporter>(out, std::move(exported));
    }
    case WMH_FORMAT_PDF:
    case WMH_FORMAT_PNG: {
#ifdef WORDMARC_HAVE_RENDER
      RenderOptions render;
      render.target = options.format == WMH_FORMAT_PDF ? RenderOptions::Target::kPdf
                                                       : RenderOptions::Target::kPng;
      switch (options.paper) {
        case WMH_PAPER_A4: render.paper = Paper::kA4; break;
        case WMH_PAPER_LETTER: render.paper = Paper::kLetter; break;
        case WMH_PAPER_DEFAULT: render.paper = LocalePaper(); break;
        default:
          status = {WMH_ERR_ARGUMENT, "unknown paper " + std::to_string(options.paper)};
          return nullptr;
      }
      render.charset = charset;
      render.title = options.title;
      render.producer = std::string("wordmarc/") + WMH_VERSION;
      render.page = options.page;
      render.widthPixels = options.widthPixels;
      auto sink = std::make_unique<RenderSink>(std::move(render), out);
      // The constructor reports failure through failure(), so it is checked here, before any of
      // the document is read.
      if (!sink->failure().empty()) {
        status = {WMH_ERR_ARGUMENT, sink->failure()};
        return nullptr;
      }
      return sink;
#else
      status = {WMH_ERR_UNSUPPORTED, "this build has no PDF or PNG renderer (Pango and Cairo)"};
      return nullptr;
#endif
    }
  }
  // Reached only when no case matched, as every case above returns.
  status = {WMH_ERR_ARGUMENT, "unknown output format " + std::to_string(options.format)};
  return nullptr;
}

namespace {

// Holds what a converter writes before the document is read (a PDF's
// header), so that a file the module refuses gets no bytes, as in the other
// formats; the next write after that hands them on first.
class HeldBeforeReading : public ByteOutput {
 public:
  explicit HeldBeforeReading(ByteOutput &out) : out_(out) {}
  // While holding, a write reports success without touching out_, so an output error shows up only
  // at a later Write or at Release.
  bool Write(const char *bytes, size_t count) override {
    if (discarding_) return true;
    if (holding_) {
      held_.append(bytes, count);
      return true;
    }
    return Release() && out_.Write(bytes, count);
  }
  // Writes nothing itself: the held bytes wait for the next Write or for Release.
  void StartReading() { holding_ = false; }
  // The file was refused: what the converter writes as it is torn down goes too.
  void Discard() {
    // Write tests this flag first, so later writes are dropped yet still report success.
    discarding_ = true;
    held_.clear();
  }
  bool Release() {
    if (held_.empty()) return true;
    // The buffer is emptied before the write, so the held bytes are handed on only once.
    const std::string bytes = std::move(held_);
    held_.clear();
    return out_.Write(bytes.data(), bytes.size());
  }

 private:
  ByteOutput &out_;
  bool holding_ = true;
  bool discarding_ = false;
  std::string held_;
};

}  // namespace

Status Convert(const Module &module, File &file, const ConvertOptions &options, ByteOutput &out,
               wmh_run_result *result) {
  Status status;
  // Declared before the converter and so destroyed after it: the converter may still write here
  // while it is torn down.
  HeldBeforeReading held(out);
  ByteOutput &converterOut = options.format == WMH_FORMAT_PDF ? held : out;
  const std::unique_ptr<Sink> converter = MakeConverter(options, converterOut, status);
  if (!converter) return status;
  // Must follow MakeConverter, whose sink may write a header as it is built, and precede the run,
  // whose writes are to go through.
  held.StartReading();
  // Every sink in the chain costs a virtual call per run of characters:
  // only those asked for are in it.
  BalanceSink balance;
  Sink *observer = options.observer;
  // Kept at function scope because the tees are used by reference throughout the run. With both
  // balance and an observer, a call reaches the converter first, then the balance, then the
  // observer.
  std::optional<TeeSink> observers, tee;
  if (options.balance) {
    if (observer != nullptr)
      observer = &observers.emplace(balance, *observer);
    else
      observer = &balance;
  }
  if (observer != nullptr) tee.emplace(*converter, *observer);
  Sink &sink = tee ? static_cast<Sink &>(*tee) : *converter;
  RunOptions run;
  run.policy = options.policy;
  Session session(module, file, sink, run);
  status = session.Run();
  // Has to be settled before the converter is destroyed, since whatever it writes then must be
  // dropped too.
  if (status.code() == WMH_ERR_NOT_A_DOCUMENT) {
    held.Discard();
  } else if (!held.Release()) {
    // Matters when nothing was written after the header, so no Write has released it. A failure
    // here replaces the status of the run.
    status = {WMH_ERR_OUTPUT, "the output could not be written"};
  }
  if (result != nullptr) {
    *result = session.result();
    // Comes after the copy of the session's result, which overwrites the whole structure, balance
    // included.
    if (options.balance) result->balance = balance.Report();
  }
#ifdef WORDMARC_HAVE_RENDER
  if (options.format == WMH_FORMAT_PNG && status.code() == WMH_ERR_STOPPED) {
    // The cast holds because in a build with the renderer MakeConverter returns a RenderSink for
    // PNG.
    const auto &render = static_cast<const RenderSink &>(*converter);
    // A page image is made once its page is: the rest of the document is not read.
    if (render.done() && render.failure().empty()) return Status::Ok();
    // The document ended before the page asked for: the caller's mistake, not the output's.
    if (!render.done() && render.pages() < options.page) {
      // Asking for page 5 of a document that gave 3 pages ends here, as 3 < 5.
      return {WMH_ERR_ARGUMENT, render.failure()};
    }
  }
#endif
  // Asks the converter and not the tee, whose Failed is also true when only an observer failed;
  // such a stop keeps its own status.
  if (status.code() == WMH_ERR_STOPPED && converter->Failed()) {
    const std::string reason = converter->FailureReason();
    return {WMH_ERR_OUTPUT, reason.empty() ? "the output could not be written" : reason};
  }
  return status;
}

Status Identify(const Module &module, File &file, int policy, wmh_identity &identity) {
  Sink counting;  // the breaks are counted by the session
  RunOptions run;
  run.policy = policy;
  Session session(module, file, counting, run);
  const Status status = session.Run();
  const wmh_run_result &r = session.result();
  // Cleared first, then filled whatever the status, so the caller can read the counts even after
  // an error.
  identity = {};
  identity.open_result = r.open_result;
  identity.is_document = r.open_result == WM_OK ? 1 : 0;
  identity.size = file.size();
  // Breaks of unknown type count as paragraphs.
  identity.paragraphs = r.paragraphs + r.unknown_breaks;
  identity.page_breaks = r.page_breaks;
  // A refused file returns Ok; is_document and open_result tell the caller about it.
  return status.code() == WMH_ERR_NOT_A_DOCUMENT ? Status::Ok() : status;
}

}  // namespace wmhost
