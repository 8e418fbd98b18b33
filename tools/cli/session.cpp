/*
 * Runs one document through the loaded module and passes what the module reports on to a Sink.
 * RunDocument sets up the filter block, the stream and the output routines, then reads until the
 * end-of-document break or a failed output. During a read the module calls back into the On...
 * functions, which reach the state of the run through the Context whose address is the first user
 * value. What OnBreak answers decides whether a read goes on, and the flags in Context tell the
 * loop when to stop.
 */
#include "session.h"

#include "break_classifier.h"

namespace wmtool {
namespace {

constexpr uint16_t kStop = 1;
constexpr uint16_t kGoOn = 0;
// Pending output handed to the drain once it has grown this far.
constexpr size_t kDrainBytes = 1 << 18;

// What the output routines reach through the first user value.
struct Context {
  const ModuleEntries *entries;
  InputStream *stream;
  DocumentFile *file;
  Sink *sink;
  bool chunked;
  SessionResult *result;
  const SessionOptions *options;
  bool ended = false;   // the end-of-document break has been answered
  bool failed = false;  // the output could not be written: stop reading
};

// Does nothing without a drain callback, below 262144 pending bytes (1 << 18), or after a failure,
// so the first error is the one kept. Most routines return nothing and cannot stop the module, so
// a failure takes effect at the next break.
void Drain(Context &c) {
  if (c.failed || !c.options->drain || c.sink->pending().size() < kDrainBytes) return;
  std::string error;
  if (!c.options->drain(c.sink->pending(), error)) {
    c.failed = true;
    c.result->error = error;
  }
}

// The Context lives in RunDocument's frame, so the routines may run only until that function
// returns.
Context &Of(uint64_t user1) { return *reinterpret_cast<Context *>(user1); }

// Every call may grow the pending output: a paragraph can be megabytes long.
void OnChar(int32_t ch, uint64_t u1, uint64_t) {
  Context &c = Of(u1);
  if (ch == SO_CHAR_PAST_END) ++c.result->charsPastEnd;
  c.sink->EmitChar(ch);
  Drain(c);
}
void OnSpecial(int32_t code, uint64_t u1, uint64_t) {
  Of(u1).sink->EmitSpecial(code);
  Drain(Of(u1));
}
void OnTabStop(const TabStopRecord *stop, uint64_t u1, uint64_t) {
  Of(u1).sink->EmitTabStop(*stop);
  Drain(Of(u1));
}
// The end of the document is answered kStop in either mode. Any other break is classified by the
// stream position and counted, as a paragraph unless it is a page break. In chunked mode it also
// ends the current read, otherwise the module goes on.
uint16_t OnBreak(int32_t type, int32_t zero, uint64_t u1, uint64_t) {
  Context &c = Of(u1);
  BreakKind kind = BreakKind::kEndOfDocument;
  uint16_t answer = kStop;
  if (type != SO_BREAK_END_OF_DOCUMENT) {
    int32_t position = 0;
    c.entries->streamTell(c.stream, &position);
    kind = ClassifyBreak(*c.file, position);
    (kind == BreakKind::kPage ? c.result->pageBreaks : c.result->paragraphs)++;
    answer = c.chunked ? kStop : kGoOn;
  } else {
    c.ended = true;
  }
  c.sink->EmitBreak(type, zero, answer, kind);
  Drain(c);
  // The sink was told the answer chosen by mode; if the drain has just failed, the module gets
  // kStop instead.
  return c.failed ? kStop : answer;
}
void OnSection(int32_t a, int32_t b, int32_t d, uint64_t u1, uint64_t) {
  Of(u1).sink->DeclareSection(a, b, d);
}
void OnFailure(int32_t code, uint64_t u1, uint64_t) { Of(u1).sink->ReportFailure(code); }
void OnSpacing(int32_t mode, int32_t twips, int32_t b, int32_t d, uint64_t u1, uint64_t) {
  Of(u1).sink->SetSpacing(mode, twips, b, d);
  Drain(Of(u1));
}
void OnProperty(int32_t selector, int32_t a, int32_t b, int32_t d, uint64_t u1, uint64_t) {
  Of(u1).sink->SetProperty(selector, a, b, d);
  Drain(Of(u1));
}

// The casts discard the signatures, so the compiler cannot check a routine against its slot.
// Parameters and return type must be those the module uses for that code.
void Register(const ModuleEntries &e, ProcBlock *proc) {
  e.setSoRtn(SO_EMIT_CHAR, reinterpret_cast<SORoutine>(&OnChar), proc);
  e.setSoRtn(SO_EMIT_SPECIAL, reinterpret_cast<SORoutine>(&OnSpecial), proc);
  e.setSoRtn(SO_EMIT_TAB_STOP, reinterpret_cast<SORoutine>(&OnTabStop), proc);
  e.setSoRtn(SO_EMIT_BREAK, reinterpret_cast<SORoutine>(&OnBreak), proc);
  e.setSoRtn(SO_DECLARE_SECTION, reinterpret_cast<SORoutine>(&OnSection), proc);
  e.setSoRtn(SO_REPORT_FAILURE, reinterpret_cast<SORoutine>(&OnFailure), proc);
  e.setSoRtn(SO_SET_SPACING, reinterpret_cast<SORoutine>(&OnSpacing), proc);
  e.setSoRtn(SO_SET_PROPERTY, reinterpret_cast<SORoutine>(&OnProperty), proc);
}

}  // namespace

SessionResult RunDocument(const Module &module, DocumentFile &file, Sink &sink,
                          const SessionOptions &options) {
  const ModuleEntries &e = module.entries();
  SessionResult result;
  ProcBlock *proc = e.allocProc();
  if (proc == nullptr) {
    result.error = "the module could not allocate its filter block";
    return result;
  }
  InputStream *stream = nullptr;
  // The stream first: it resets every routine slot, so registration follows.
  e.localUp(file.host(), &stream, proc);
  // Only the filter block exists at this point, so it alone is released.
  if (stream == nullptr) {
    e.freeProc(proc);
    result.error = "the module could not create its input stream";
    return result;
  }
  Context context{&e, stream, &file, &sink, options.chunked, &result, &options};
  Register(e, proc);
  e.setUser(reinterpret_cast<uint64_t>(&context), 0, proc);

  FileInfo info{};
  result.openResult = e.streamOpen(stream, 0, 0, &info, proc);
  // The sink learns the result whether or not the open succeeded; sections and reads follow only
  // after 0.
  sink.StreamOpened(result.openResult);
  if (result.openResult != 0) {
    result.error = kNotADocument;
  } else {
    e.streamSection(stream, proc);
    // Every read returns at a break we answered 1; the last one at the end.
    while (!context.ended && !context.failed) {
      // ended and failed change inside this call, through the routines. With three breaks before
      // the end, chunked mode takes four reads and the other mode one.
      const int32_t r = e.streamRead(stream, proc);
      ++result.reads;
      sink.StreamReadReturned(r);
    }
    // A sink whose output failed is not finished. Nothing is drained after Finish, so what is
    // still pending then is left for the caller to take.
    if (!context.failed) sink.Finish();
  }
  HostFile *returned = nullptr;
  // Reached after a refused document and a failed output as well. The stream goes before the
  // filter block, the reverse of their creation.
  e.localDown(stream, &returned);
  e.freeProc(proc);
  return result;
}

}  // namespace wmtool
