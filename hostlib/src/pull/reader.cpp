/*
 * Lets a caller pull a document's events or paragraphs one at a time, while the session pushes
 * them as it reads. The session reports to a Queue, and a pull reads chunks until the queue or the
 * paragraph sink holds something, then hands out the oldest. The first pull settles the mode for
 * good: event pulls keep the queue storing, while the first paragraph pull replays what is already
 * stored and has the rest forwarded. A failed read is kept and answered by every later pull in
 * that mode.
 */
#include "pull/reader.h"

#include "common/event.h"

namespace wmhost {

// What the session hands the reader: queued as events until the caller pulls
// paragraphs, then handed straight to the paragraph sink.
class Reader::Queue : public EventRecordSink {
 public:
  Queue(ParagraphSink &paragraphs, int policy) : paragraphs_(paragraphs), policy_(policy) {}

  void Attach(const Session *session) { session_ = session; }
  // From now on every call goes to the paragraph sink, the queued ones first.
  void ForwardToParagraphs() {
    // No event has been popped when this runs, as the reader calls it only while its mode is
    // undecided, so the replay can start at the first one.
    for (const wmh_event &queued : events_) Replay(paragraphs_, Resolve(queued));
    Clear();
    forward_ = true;
  }
  bool Empty() const { return next_ == events_.size(); }
  // The next event, valid until ClearIfTaken.
  wmh_event Pop() { return Resolve(events_[next_++]); }
  void ClearIfTaken() {
    if (Empty()) Clear();
  }

  void Characters(const int32_t *chars, size_t count) override {
    forward_ ? paragraphs_.Characters(chars, count) : EventRecordSink::Characters(chars, count);
  }
  void Special(int32_t code) override {
    forward_ ? paragraphs_.Special(code) : EventRecordSink::Special(code);
  }
  void TabStop(const TabStopRecord &stop) override {
    forward_ ? paragraphs_.TabStop(stop) : EventRecordSink::TabStop(stop);
  }
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override {
    if (forward_) return paragraphs_.Break(type, zero, answer, kind);
    // What one chunk answers, when the stops are the reader's own business.
    if (policy_ == WMH_POLICY_AS_ONE_CHUNK && type != SO_BREAK_END_OF_DOCUMENT) {
      answer = SO_BREAK_GO_ON;
    }
    EventRecordSink::Break(type, zero, answer, kind);
  }
  void Section(int32_t a, int32_t b, int32_t c) override {
    forward_ ? paragraphs_.Section(a, b, c) : EventRecordSink::Section(a, b, c);
  }
  void Failure(int32_t code) override {
    forward_ ? paragraphs_.Failure(code) : EventRecordSink::Failure(code);
  }
  void Spacing(int32_t mode, int32_t twips, int32_t b, int32_t c) override {
    forward_ ? paragraphs_.Spacing(mode, twips, b, c) : EventRecordSink::Spacing(mode, twips, b, c);
  }
  void Property(int32_t selector, int32_t a, int32_t b, int32_t c) override {
    forward_ ? paragraphs_.Property(selector, a, b, c)
             : EventRecordSink::Property(selector, a, b, c);
  }
  void StreamReadReturned(int32_t result) override {
    if (forward_) return;
    // One chunk shows one read, at the end.
    if (policy_ == WMH_POLICY_AS_ONE_CHUNK && !session_->ended()) return;
    EventRecordSink::StreamReadReturned(result);
  }

 private:
  // The text of all queued events lies in one store. With 2 characters stored, a run of 3 is
  // queued with args[0] = 2; Resolve later points chars at the store's third element and puts the
  // run's first character back in args[0].
  void Event(const wmh_event &event) override {
    wmh_event e = event;
    if (e.routine == SO_EMIT_CHAR) {
      // An offset until the event is taken: the store moves as it grows.
      e.args[0] = static_cast<int32_t>(chars_.size());
      chars_.insert(chars_.end(), event.chars, event.chars + event.char_count);
      e.chars = nullptr;
    }
    events_.push_back(e);
  }
  wmh_event Resolve(const wmh_event &queued) const {
    wmh_event e = queued;
    if (e.routine == SO_EMIT_CHAR) {
      e.chars = chars_.data() + queued.args[0];
      e.args[0] = e.char_count != 0 ? e.chars[0] : 0;
    }
    return e;
  }
  static void Replay(Sink &to, const wmh_event &e);
  // Events and characters go together, since the queued offsets count from the start of chars_.
  void Clear() {
    events_.clear();
    chars_.clear();
    next_ = 0;
  }

  ParagraphSink &paragraphs_;
  int policy_;
  const Session *session_ = nullptr;
  bool forward_ = false;
  std::vector<wmh_event> events_;
  std::vector<int32_t> chars_;
  size_t next_ = 0;
};

// Turns a stored event back into a sink call. The event must come from Resolve, as a queued one
// has no chars pointer. Routines without a case are dropped.
void Reader::Queue::Replay(Sink &to, const wmh_event &e) {
  const int32_t *a = e.args;
  switch (e.routine) {
    case SO_EMIT_CHAR: to.Characters(e.chars, e.char_count); break;
    case SO_EMIT_SPECIAL: to.Special(a[0]); break;
    case SO_EMIT_TAB_STOP: to.TabStop(TabStopRecord{a[0], a[1], a[2], a[3]}); break;
    case SO_EMIT_BREAK:
      to.Break(a[0], a[1], static_cast<uint16_t>(e.answer), static_cast<BreakKind>(e.break_kind));
      break;
    case SO_DECLARE_SECTION: to.Section(a[0], a[1], a[2]); break;
    case SO_REPORT_FAILURE: to.Failure(a[0]); break;
    case SO_SET_SPACING: to.Spacing(a[0], a[1], a[2], a[3]); break;
    case SO_SET_PROPERTY: to.Property(a[0], a[1], a[2], a[3]); break;
  }
}

namespace {

RunOptions RunOptionsOf(const ReaderOptions &options) {
  RunOptions run;
  run.policy = options.policy;
  run.check = options.check;
  return run;
}

}  // namespace

// queue_ is built before paragraphs_ and session_, so its constructor may only bind the reference
// to the sink, and it gets the session through Attach.
Reader::Reader(const Module &module, File &file, const ReaderOptions &options)
    : options_(options),
      queue_(std::make_unique<Queue>(paragraphs_, options.policy)),
      paragraphs_(*options.charset),
      session_(module, file, *queue_, RunOptionsOf(options)) {
  queue_->Attach(&session_);
}

Reader::~Reader() = default;

Status Reader::Open(const Module &module, File &file, const ReaderOptions &options,
                    std::unique_ptr<Reader> &reader) {
  ReaderOptions o = options;
  if (o.policy == WMH_POLICY_DEFAULT) o.policy = WMH_POLICY_AS_ONE_CHUNK;
  if (o.policy != WMH_POLICY_AS_ONE_CHUNK && o.policy != WMH_POLICY_STOP_RAW &&
      o.policy != WMH_POLICY_ONE_CHUNK) {
    return {WMH_ERR_ARGUMENT, "a reader takes the policies one chunk, stop raw and as one chunk"};
  }
  if (o.charset == nullptr) o.charset = &Charset::Latin1();
  std::unique_ptr<Reader> opened(new Reader(module, file, o));
  // reader is assigned only after the session has opened, so a failure leaves the caller's pointer
  // as it was.
  const Status status = opened->session_.Open();
  if (!status.ok()) return status;
  reader = std::move(opened);
  return Status::Ok();
}

Status Reader::NextEvent(wmh_event &event) {
  if (mode_ == Mode::kParagraphs) return {WMH_ERR_STATE, "this reader hands out paragraphs"};
  mode_ = Mode::kEvents;
  if (!failed_.ok()) return failed_;
  // Storage is dropped here, at the next pull, so the chars pointer of the event handed out last
  // holds until then.
  queue_->ClearIfTaken();
  // A read may queue nothing, as when StreamReadReturned holds back a read before the end, so one
  // ReadChunk is not always enough. The end is tested only with the queue empty, which lets the
  // last events out first.
  while (queue_->Empty()) {
    if (session_.ended()) return {WMH_END, ""};
    const Status read = session_.ReadChunk();
    if (!read.ok()) return failed_ = read;
  }
  event = queue_->Pop();
  return Status::Ok();
}

Status Reader::NextParagraph(const PulledParagraph *&paragraph) {
  if (mode_ == Mode::kEvents) return {WMH_ERR_STATE, "this reader hands out events"};
  if (mode_ == Mode::kUndecided) {
    queue_->ForwardToParagraphs();
    mode_ = Mode::kParagraphs;
  }
  if (!failed_.ok()) return failed_;
  std::deque<PulledParagraph> &done = paragraphs_.done();
  while (done.empty()) {
    if (finished_) return {WMH_END, ""};
    if (session_.ended()) {
      // Finish can complete a last paragraph, so the loop looks at done once more. finished_ keeps
      // Finish from running twice and turns the next empty look into WMH_END.
      paragraphs_.Finish();
      finished_ = true;
      continue;
    }
    const Status read = session_.ReadChunk();
    if (!read.ok()) return failed_ = read;
  }
  // current_ owns the paragraph, so the pointer handed out shows it until the next successful pull
  // overwrites it.
  current_ = std::move(done.front());
  done.pop_front();
  paragraph = &*current_;
  return Status::Ok();
}

}  // namespace wmhost
