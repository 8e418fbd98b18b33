#include "pull/reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/event.h"

namespace wmhost {

// What the session hands the reader: queued as events until the caller pulls
// paragraphs, then handed straight to the paragraph sink.
class Reader::Queue : public EventRecordSink {
 public:
  Queue(ParagraphSink &paragraphs, int policy) : paragraphs_(paragraphs), policy_(policy) {}

  void Attach(const Session *session) { session_ = session; }
  // The paragraphs read the document's margins from the module's state.
  void AttachSavedState(const SavedStateReader *reader) override {
    EventRecordSink::AttachSavedState(reader);
    paragraphs_.AttachSavedState(reader);
  }
  // From now on every call goes to the paragraph sink, the queued ones first.
  void ForwardToParagraphs() {
    for (const wmh_event &queued : events_) Replay(paragraphs_, Resolve(queued));
    Clear();
    forward_ = true;
  }
  bool Empty() const { return next_ == events_.size(); }
  // The next event, valid until ClearIfTaken.
  wmh_event Pop() { return Resolve(events_[next_++]); }
  // The same left in place, for a batch that may take only part of a run of
  // characters.
  wmh_event Peek() const { return Resolve(events_[next_]); }
  // Takes the first count characters of the next event, a run of characters;
  // the rest stays the next event.
  void TakeChars(size_t count) {
    wmh_event &queued = events_[next_];
    queued.args[0] += static_cast<int32_t>(count);
    queued.char_count -= count;
    if (queued.char_count == 0) ++next_;
  }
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
  const Status status = opened->session_.Open();
  if (!status.ok()) return status;
  reader = std::move(opened);
  return Status::Ok();
}

Status Reader::StartEvents() {
  if (mode_ == Mode::kParagraphs) return {WMH_ERR_STATE, "this reader hands out paragraphs"};
  mode_ = Mode::kEvents;
  return failed_;
}

Status Reader::NextEvent(wmh_event &event) {
  if (const Status start = StartEvents(); !start.ok()) return start;
  queue_->ClearIfTaken();
  while (queue_->Empty()) {
    if (session_.ended()) return {WMH_END, ""};
    const Status read = session_.ReadChunk();
    if (!read.ok()) return failed_ = read;
  }
  event = queue_->Pop();
  return Status::Ok();
}

Status Reader::NextParagraph(const PulledParagraph *&paragraph) {
  if (const Status filled = FillParagraphs(); !filled.ok()) return filled;
  std::deque<PulledParagraph> &done = paragraphs_.done();
  current_ = std::move(done.front());
  done.pop_front();
  paragraph = &*current_;
  return Status::Ok();
}

Status Reader::FillParagraphs() {
  if (mode_ == Mode::kEvents) return {WMH_ERR_STATE, "this reader hands out events"};
  if (mode_ == Mode::kUndecided) {
    queue_->ForwardToParagraphs();
    mode_ = Mode::kParagraphs;
  }
  if (!failed_.ok()) return failed_;
  const std::deque<PulledParagraph> &done = paragraphs_.done();
  while (done.empty()) {
    if (finished_) return {WMH_END, ""};
    if (session_.ended()) {
      paragraphs_.Finish();
      finished_ = true;
      continue;
    }
    const Status read = session_.ReadChunk();
    if (!read.ok()) return failed_ = read;
  }
  return Status::Ok();
}

size_t Reader::CallKeyHash::operator()(const CallKey &key) const {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over the fields
  for (const int32_t field : key) {
    hash = (hash ^ static_cast<uint32_t>(field)) * 0x100000001b3ull;
  }
  return static_cast<size_t>(hash ^ (hash >> 32));
}

Status Reader::NextEvents(wmh_event_batch &batch) {
  if (const Status start = StartEvents(); !start.ok()) return start;
  batch.count = 0;
  batch.call_count = 0;
  batch.numbers_restarted = 0;
  if (callNumbers_.size() >= kCallNumbers) {
    callNumbers_.clear();
    batch.numbers_restarted = 1;
  }
  batch.first_call = static_cast<int64_t>(callNumbers_.size());
  while (batch.count < batch.capacity) {
    queue_->ClearIfTaken();
    if (queue_->Empty()) {
      if (session_.ended()) break;
      // Handed out at the next call, after what this batch holds.
      if (const Status read = session_.ReadChunk(); !read.ok()) {
        failed_ = read;
        break;
      }
      continue;
    }
    const wmh_event event = queue_->Peek();
    if (event.routine == SO_EMIT_CHAR && event.char_count != 0) {
      const size_t count = std::min(event.char_count, batch.capacity - batch.count);
      std::copy(event.chars, event.chars + count, batch.codes + batch.count);
      batch.count += count;
      queue_->TakeChars(count);
      continue;
    }
    const CallKey key{event.routine, event.arg_count, event.args[0], event.args[1],
                      event.args[2], event.args[3],   event.answer,  event.break_kind,
                      event.result,  event.position};
    const auto [number, added] =
        callNumbers_.try_emplace(key, static_cast<int64_t>(callNumbers_.size()));
    if (added) {
      if (batch.call_count == batch.call_capacity) {
        callNumbers_.erase(number);
        break;
      }
      wmh_event &described = batch.calls[batch.call_count++];
      described = event;
      described.chars = nullptr;
      described.char_count = 0;
    }
    batch.codes[batch.count++] = WMH_EVENT_CALL_BASE + number->second;
    queue_->Pop();
  }
  if (batch.count == 0) return failed_.ok() ? Status{WMH_END, ""} : failed_;
  return Status::Ok();
}

namespace {

// Code points in UTF-8: the bytes that do not continue a sequence (10xxxxxx),
// eight bytes a step.
size_t CharacterCount(const char *text, size_t size) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t continuing = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    if ((word & kHighBits) == 0) continue;  // ASCII, the common case
    // Bit 7 of each byte set, bit 6 (shifted up into bit 7) clear.
    continuing += static_cast<size_t>(std::popcount(word & ~(word << 1) & kHighBits));
  }
  for (; i < size; ++i) continuing += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  return size - continuing;
}

}  // namespace

void Reader::AddToBatch(const PulledParagraph &paragraph) {
  ParagraphBatch &batch = batch_;
  const std::string &text = paragraph.text.text();
  wmh_batch_paragraph entry{};
  entry.index = paragraph.index;
  entry.text_offset = batch.text.size();
  entry.text_size = text.size();
  entry.text_start = batch.paragraphs.empty()
                         ? 0
                         : batch.paragraphs.back().text_start + batch.paragraphs.back().text_length;
  entry.first_run = batch.runs.size();
  entry.run_count = paragraph.text.runs().size();
  entry.text_length = CharacterCount(text.data(), text.size());
  const bool ascii = entry.text_length == text.size();  // characters are bytes
  size_t characters = 0;
  for (const wmh_text_run &run : paragraph.text.runs()) {
    const size_t length = ascii ? run.length : CharacterCount(text.data() + run.offset, run.length);
    batch.runs.push_back({run.offset, run.length, run.style, static_cast<uint32_t>(characters),
                          static_cast<uint32_t>(length)});
    characters += length;
  }
  batch.text += text;
  // Paragraphs in a row mostly share their tab set: kept once.
  const std::vector<wmh_tab_stop> &stops = paragraph.format.tabStops;
  const wmh_batch_paragraph *previous =
      batch.paragraphs.empty() ? nullptr : &batch.paragraphs.back();
  if (previous != nullptr && previous->tab_stop_count == stops.size() &&
      (stops.empty() || std::memcmp(batch.tabStops.data() + previous->first_tab_stop, stops.data(),
                                    stops.size() * sizeof(wmh_tab_stop)) == 0)) {
    entry.first_tab_stop = previous->first_tab_stop;
  } else {
    entry.first_tab_stop = batch.tabStops.size();
    batch.tabStops.insert(batch.tabStops.end(), stops.begin(), stops.end());
  }
  entry.tab_stop_count = stops.size();
  entry.indent = paragraph.format.indentTwips;
  entry.spacing = paragraph.format.spacingTwips;
  entry.end = paragraph.end;
  entry.page_break = paragraph.end == WMH_BREAK_PAGE ? 1 : 0;
  entry.left_margin = paragraph.margins.leftTwips;
  entry.right_margin = paragraph.margins.rightTwips;
  batch.paragraphs.push_back(entry);
}

Status Reader::NextParagraphs(size_t maxParagraphs, const ParagraphBatch *&batch) {
  if (maxParagraphs == 0) maxParagraphs = kBatchParagraphs;
  batch_.paragraphs.clear();
  batch_.text.clear();
  batch_.runs.clear();
  batch_.tabStops.clear();
  while (batch_.paragraphs.size() < maxParagraphs && batch_.text.size() < kBatchText) {
    const Status filled = FillParagraphs();
    if (!filled.ok()) {
      // An error after some paragraphs comes at the next call.
      if (batch_.paragraphs.empty()) return filled;
      break;
    }
    std::deque<PulledParagraph> &done = paragraphs_.done();
    AddToBatch(done.front());
    paragraphs_.Recycle(std::move(done.front()));
    done.pop_front();
  }
  batch = &batch_;
  return Status::Ok();
}

}  // namespace wmhost
