// The page's calls into the program.  Interim version: it drives the linked
// module itself with the command-line host's file object and sinks, until
// the host library is built here; then every call goes through it.
#include "bridge.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "break_classifier.h"
#include "charset.h"
#include "damage_check.h"
#include "host_file.h"
#include "html_sink.h"
#include "text_sink.h"
#include "wordmarc.h"

// The JavaScript side (see wordmarc.js): output pieces and progress.
EM_JS(void, wmw_js_output, (uint32_t address, uint32_t size),
      { Module.wordmarcOutput(address, size); });
EM_JS(void, wmw_js_progress, (double done, double total),
      { Module.wordmarcProgress(done, total); });

namespace {

template <typename T>
T *At(uint32_t address) {
  return reinterpret_cast<T *>(static_cast<uintptr_t>(address));
}
template <typename T>
uint32_t AddressOf(T *pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Output is handed over once this much has gathered.
constexpr size_t kOutputPiece = 1 << 18;

struct Document {
  std::unique_ptr<wmtool::DocumentFile> file;
  std::string message;
};

// Progress and output while the module reads.
struct Run {
  Document *document;
  wmtool::Sink *sink;
  InputStream *stream = nullptr;
  int64_t paragraphs = 0, pageBreaks = 0;
  bool ended = false;
  int64_t charsPastEnd = 0;
  int32_t lastPercent = -1;
};

Run &Of(uint64_t user1) { return *reinterpret_cast<Run *>(user1); }

void Hand(Run &run, bool all) {
  std::string &pending = run.sink->pending();
  if (pending.empty() || (!all && pending.size() < kOutputPiece)) return;
  wmw_js_output(AddressOf(pending.data()), static_cast<uint32_t>(pending.size()));
  pending.clear();
}

void Progress(Run &run) {
  int32_t position = 0;
  VwStreamTell(run.stream, &position);
  const int64_t size = run.document->file->size();
  const int32_t percent = size > 0 ? static_cast<int32_t>(int64_t{position} * 100 / size) : 100;
  if (percent == run.lastPercent) return;
  run.lastPercent = percent;
  wmw_js_progress(position, static_cast<double>(size));
}

void OnChar(int32_t c, uint64_t u1, uint64_t) {
  Run &run = Of(u1);
  run.charsPastEnd += c == SO_CHAR_PAST_END;
  run.sink->EmitChar(c);
}
void OnSpecial(int32_t code, uint64_t u1, uint64_t) { Of(u1).sink->EmitSpecial(code); }
void OnTabStop(const TabStopRecord *stop, uint64_t u1, uint64_t) {
  Of(u1).sink->EmitTabStop(*stop);
}
uint16_t OnBreak(int32_t type, int32_t zero, uint64_t u1, uint64_t) {
  Run &run = Of(u1);
  wmtool::BreakKind kind = wmtool::BreakKind::kEndOfDocument;
  if (type == SO_BREAK_END_OF_DOCUMENT) {
    run.ended = true;
  } else {
    int32_t position = 0;
    VwStreamTell(run.stream, &position);
    kind = wmtool::ClassifyBreak(*run.document->file, position);
    (kind == wmtool::BreakKind::kPage ? run.pageBreaks : run.paragraphs)++;
    Progress(run);
  }
  const uint16_t answer = run.ended ? SO_BREAK_STOP : SO_BREAK_GO_ON;
  run.sink->EmitBreak(type, zero, answer, kind);
  Hand(run, false);
  return answer;
}
void OnSection(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t) {
  Of(u1).sink->DeclareSection(a, b, c);
}
void OnFailure(int32_t code, uint64_t u1, uint64_t) { Of(u1).sink->ReportFailure(code); }
void OnSpacing(int32_t mode, int32_t twips, int32_t b, int32_t c, uint64_t u1, uint64_t) {
  Of(u1).sink->SetSpacing(mode, twips, b, c);
}
void OnProperty(int32_t selector, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t) {
  Of(u1).sink->SetProperty(selector, a, b, c);
}

// Reads the document through sink; the module's open result, or -1.
int32_t Drive(Document &document, wmtool::Sink &sink, Run &run) {
  document.file->host();
  ProcBlock *proc = VwAllocProc();
  if (proc == nullptr) return -1;
  VwLocalUp(document.file->host(), &run.stream, proc);
  if (run.stream == nullptr) {
    VwFreeProc(proc);
    return -1;
  }
  VwSetSoRtn(SO_EMIT_CHAR, reinterpret_cast<SORoutine>(&OnChar), proc);
  VwSetSoRtn(SO_EMIT_SPECIAL, reinterpret_cast<SORoutine>(&OnSpecial), proc);
  VwSetSoRtn(SO_EMIT_TAB_STOP, reinterpret_cast<SORoutine>(&OnTabStop), proc);
  VwSetSoRtn(SO_EMIT_BREAK, reinterpret_cast<SORoutine>(&OnBreak), proc);
  VwSetSoRtn(SO_DECLARE_SECTION, reinterpret_cast<SORoutine>(&OnSection), proc);
  VwSetSoRtn(SO_REPORT_FAILURE, reinterpret_cast<SORoutine>(&OnFailure), proc);
  VwSetSoRtn(SO_SET_SPACING, reinterpret_cast<SORoutine>(&OnSpacing), proc);
  VwSetSoRtn(SO_SET_PROPERTY, reinterpret_cast<SORoutine>(&OnProperty), proc);
  VwSetUser(reinterpret_cast<uint64_t>(&run), 0, proc);
  FileInfo info{};
  const int32_t open = VwStreamOpen(run.stream, 0, 0, &info, proc);
  sink.StreamOpened(open);
  if (open == WM_OK) {
    VwStreamSection(run.stream, proc);
    while (!run.ended) sink.StreamReadReturned(VwStreamRead(run.stream, proc));
    sink.Finish();
    Hand(run, true);
    wmw_js_progress(static_cast<double>(document.file->size()),
                    static_cast<double>(document.file->size()));
  }
  HostFile *returned = nullptr;
  VwLocalDown(run.stream, &returned);
  VwFreeProc(proc);
  return open;
}

const wmtool::Charset *CharsetAt(uint32_t address) {
  if (address == 0) return &wmtool::Charset::Latin1();
  return wmtool::Charset::Named(At<const char>(address));
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE uint32_t wmw_alloc(uint32_t size) {
  return AddressOf(std::malloc(size > 0 ? size : 1));
}
EMSCRIPTEN_KEEPALIVE void wmw_free(uint32_t address) { std::free(At<void>(address)); }

EMSCRIPTEN_KEEPALIVE uint32_t wmw_open(uint32_t address, uint32_t size) {
  const uint8_t *bytes = At<const uint8_t>(address);
  auto *document = new Document;
  document->file = wmtool::DocumentFile::FromBytes(std::vector<uint8_t>(bytes, bytes + size));
  std::free(At<void>(address));
  return AddressOf(document);
}

EMSCRIPTEN_KEEPALIVE void wmw_close(uint32_t document) { delete At<Document>(document); }

EMSCRIPTEN_KEEPALIVE int32_t wmw_identify(uint32_t handle, uint32_t out) {
  Document &document = *At<Document>(handle);
  wmtool::Sink nothing;
  Run run{&document, &nothing};
  const int32_t open = Drive(document, nothing, run);
  if (open < 0) {
    document.message = "out of memory";
    return WMW_NO_MEMORY;
  }
  int32_t *fields = At<int32_t>(out);
  fields[0] = open == WM_OK ? WMW_SOUND : WMW_REFUSED;
  fields[1] = static_cast<int32_t>(run.paragraphs);
  fields[2] = static_cast<int32_t>(run.pageBreaks);
  fields[3] = open;
  if (open != WM_OK) {
    document.message = "no format record found";
    return WMW_OK;
  }
  // The program's judgement of the records, as `wordmarc info` gives it.
  const wmtool::DocumentFile &file = *document.file;
  const wmtool::DamageReport damage = wmtool::CheckDocument(
      [&file](int64_t offset) { return file.ByteAt(offset); }, file.size(), run.charsPastEnd);
  if (damage.damage != wmtool::Damage::kNone) {
    document.message = damage.Message();
    fields[0] = damage.damage == wmtool::Damage::kEndsInsideRecord ? WMW_ENDS_INSIDE : WMW_FOREIGN;
  }
  return WMW_OK;
}

EMSCRIPTEN_KEEPALIVE int32_t wmw_convert(uint32_t handle, int32_t format, int32_t expand_tabs,
                                         uint32_t charset, uint32_t title) {
  Document &document = *At<Document>(handle);
  const wmtool::Charset *set = CharsetAt(charset);
  if (set == nullptr) {
    document.message = "unknown character set";
    return WMW_FAILED;
  }
  std::unique_ptr<wmtool::Sink> sink;
  if (format == WMW_TEXT) {
    sink = std::make_unique<wmtool::TextSink>(wmtool::TextOptions{expand_tabs != 0, set});
  } else if (format == WMW_HTML) {
    wmtool::HtmlOptions options;
    if (title != 0) options.title = At<const char>(title);
    options.charset = set;
    sink = std::make_unique<wmtool::HtmlSink>(options);
  } else {
    document.message = "this build cannot write that format";
    return WMW_UNSUPPORTED;
  }
  Run run{&document, sink.get()};
  const int32_t open = Drive(document, *sink, run);
  if (open < 0) {
    document.message = "out of memory";
    return WMW_NO_MEMORY;
  }
  if (open != WM_OK) {
    document.message = "not a WordMARC document: no format record found";
    return WMW_NOT_A_DOCUMENT;
  }
  return WMW_OK;
}

EMSCRIPTEN_KEEPALIVE uint32_t wmw_paragraphs_open(uint32_t handle) {
  At<Document>(handle)->message = "this build cannot read paragraph by paragraph";
  return 0;
}
EMSCRIPTEN_KEEPALIVE int32_t wmw_paragraphs_next(uint32_t, uint32_t) { return WMW_UNSUPPORTED; }
EMSCRIPTEN_KEEPALIVE void wmw_paragraphs_close(uint32_t) {}

EMSCRIPTEN_KEEPALIVE uint32_t wmw_message(uint32_t handle) {
  return AddressOf(At<Document>(handle)->message.c_str());
}

EMSCRIPTEN_KEEPALIVE uint32_t wmw_versions(void) {
  static const std::string text = std::string("module ") + (version + 1);
  return AddressOf(text.c_str());
}

}  // extern "C"
