/*
 * Takes a document through the module: Attach allocates the block, brings up the stream and
 * registers the routines, and each read then makes the module call back into Routines. Those find
 * their session through user1 and pass the call to the sink, unless the emulation of one chunk
 * holds it back. Characters gather in chars_ and are flushed before another kind of call is
 * handled, so the sink sees them in order. An exception or a failed sink sets aborting_, which
 * makes a break answer stop, and ReadChunk then returns the reason as a Status.
 */
#include "driver/session.h"

#include <utility>

#include "common/event.h"

namespace wmhost {

static_assert(sizeof(WmSavedState) == WM_SAVED_STATE_SIZE);

// The output routines: the one registration every host of the library
// uses.  user1 is the session; the checked set looks at every call first.
template <bool kChecked>
struct Routines {
  static Session &Of(uint64_t user1) { return *reinterpret_cast<Session *>(user1); }

  // Most of a document's calls: the character joins the run, which goes to
  // the sink at the next other call or once it is full.
  static void RunChar(int32_t c, uint64_t u1, uint64_t) {
    Session &s = Of(u1);
    s.chars_[s.charCount_] = c;
    // Storing a character cannot throw, so just the flush of a full run, at 1024 characters, needs
    // Safely. FlushChars sets the count back to 0, which keeps the next index inside the array.
    if (++s.charCount_ == s.chars_.size()) s.Safely([&] { s.FlushChars(); });
  }

  static void Char(int32_t c, uint64_t u1, uint64_t u2) {
    Session &s = Of(u1);
    s.Safely([&] {
      if constexpr (kChecked) {
        // The event is built just for a character that fails the quick test, so that Checked can
        // count and describe it; the character is delivered all the same.
        if (!s.SoundChar(c, u1, u2)) {
          const wmh_event e = CharsEvent(&c, 1);
          s.Checked(u1, u2, &e);
        }
      }
      s.AddChar(c);
    });
  }
  static void Special(int32_t code, uint64_t u1, uint64_t u2) {
    Session &s = Of(u1);
    s.Safely([&] {
      if constexpr (kChecked) {
        const wmh_event e = CallEvent(SO_EMIT_SPECIAL, 1, code);
        s.Checked(u1, u2, &e);
      }
      s.FlushChars();
      s.emulation_.OtherCall();
      if (!s.aborting_) s.sink_.Special(code);
    });
  }
  static void TabStop(const TabStopRecord *stop, uint64_t u1, uint64_t u2) {
    Session &s = Of(u1);
    s.Safely([&] {
      if constexpr (kChecked) {
        // A null record is counted if arguments are checked and then dropped, because OnTabStop
        // would dereference it.
        if (stop == nullptr) {
          s.Checked(u1, u2, nullptr);
          return;
        }
        const wmh_event e = TabStopEvent(*stop);
        s.Checked(u1, u2, &e);
      }
      s.OnTabStop(*stop);
    });
  }
  static uint16_t Break(int32_t type, int32_t zero, uint64_t u1, uint64_t u2) {
    Session &s = Of(u1);
    uint16_t answer = SO_BREAK_STOP;
    s.Safely([&] {
      if constexpr (kChecked) {
        const wmh_event e = CallEvent(SO_EMIT_BREAK, 2, type, zero);
        s.Checked(u1, u2, &e);
      }
      answer = s.OnBreak(type, zero);
    });
    return s.aborting_ ? uint16_t{SO_BREAK_STOP} : answer;
  }
  static void Section(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
    Session &s = Of(u1);
    s.Safely([&] {
      if constexpr (kChecked) {
        const wmh_event e = CallEvent(SO_DECLARE_SECTION, 3, a, b, c);
        s.Checked(u1, u2, &e);
      }
      s.FlushChars();
      if (!s.aborting_) s.sink_.Section(a, b, c);
    });
  }
  static void Failure(int32_t code, uint64_t u1, uint64_t u2) {
    Session &s = Of(u1);
    s.Safely([&] {
      if constexpr (kChecked) {
        const wmh_event e = CallEvent(SO_REPORT_FAILURE, 1, code);
        s.Checked(u1, u2, &e);
      }
      s.FlushChars();
      s.emulation_.OtherCall();
      if (!s.aborting_) s.sink_.Failure(code);
    });
  }
  static void Spacing(int32_t mode, int32_t twips, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
    Session &s = Of(u1);
    s.Safely([&] {
      if constexpr (kChecked) {
        const wmh_event e = CallEvent(SO_SET_SPACING, 4, mode, twips, b, c);
        s.Checked(u1, u2, &e);
      }
      s.OnSpacing(mode, twips, b, c);
    });
  }
  static void Property(int32_t selector, int32_t a, int32_t b, int32_t c, uint64_t u1,
                       uint64_t u2) {
    Session &s = Of(u1);
    s.Safely([&] {
      if constexpr (kChecked) {
        const wmh_event e = CallEvent(SO_SET_PROPERTY, 4, selector, a, b, c);
        s.Checked(u1, u2, &e);
      }
      s.OnProperty(selector, a, b, c);
    });
  }

  static void Register(const ModuleEntries &m, ProcBlock *proc, bool charsOneByOne) {
    // The checked set has to see each character's user values during its own call, and
    // charsOneByOne asks for delivery at once, so either one rules out RunChar.
    const bool gathered = !kChecked && !charsOneByOne;
    m.setSoRtn(
        SO_EMIT_CHAR,
        gathered ? reinterpret_cast<SORoutine>(&RunChar) : reinterpret_cast<SORoutine>(&Char),
        proc);
    // The casts hide a wrong signature from the compiler, so a routine must keep the argument list
    // the module calls its slot with.
    m.setSoRtn(SO_EMIT_SPECIAL, reinterpret_cast<SORoutine>(&Special), proc);
    m.setSoRtn(SO_EMIT_TAB_STOP, reinterpret_cast<SORoutine>(&TabStop), proc);
    m.setSoRtn(SO_EMIT_BREAK, reinterpret_cast<SORoutine>(&Break), proc);
    m.setSoRtn(SO_DECLARE_SECTION, reinterpret_cast<SORoutine>(&Section), proc);
    m.setSoRtn(SO_REPORT_FAILURE, reinterpret_cast<SORoutine>(&Failure), proc);
    m.setSoRtn(SO_SET_SPACING, reinterpret_cast<SORoutine>(&Spacing), proc);
    m.setSoRtn(SO_SET_PROPERTY, reinterpret_cast<SORoutine>(&Property), proc);
  }
};

// The emulation takes its policy from options_, since the parameter has been moved from by then;
// this relies on options_ being declared before emulation_ in the class.
Session::Session(const Module &module, File &file, Sink &sink, RunOptions options)
    : entries_(module.entries()),
      file_(file),
      sink_(sink),
      options_(std::move(options)),
      emulation_(options_.policy == WMH_POLICY_AS_ONE_CHUNK, entries_, file_) {
  result_.open_result = -1;
  if (options_.policy == WMH_POLICY_DEFAULT) options_.policy = WMH_POLICY_ONE_CHUNK;
}

Session::~Session() { Close(); }

// The stream was brought up on the block, so it goes down before the block is freed. Both pointers
// are nulled, which lets the destructor call this again after an explicit Close. The destructor
// drops the status, so a host that wants to know about a wrong file must call Close itself.
Status Session::Close() {
  Status status;
  if (stream_ != nullptr) {
    HostFile *returned = nullptr;
    entries_.localDown(stream_, &returned);
    stream_ = nullptr;
    if (returned != file_.host()) {
      status = {WMH_ERR_MODULE, "the module handed back another file than it was given"};
    }
  }
  if (proc_ != nullptr) entries_.freeProc(proc_);
  proc_ = nullptr;
  opened_ = false;
  return status;
}

// The module holds this session's address from here on, so the session must outlive the block's
// use of the routines.
void Session::RegisterOn(ProcBlock *proc) {
  if (options_.check != 0) {
    Routines<true>::Register(entries_, proc, options_.charsOneByOne);
  } else {
    Routines<false>::Register(entries_, proc, options_.charsOneByOne);
  }
  entries_.setUser(reinterpret_cast<uint64_t>(this), options_.user2, proc);
}

// Records what is wrong with a call but does not stop it. One call can raise both counters; the
// text then names the user values. Just the first bad call is described, an empty first_bad_call
// meaning that there was none yet.
bool Session::Checked(uint64_t user1, uint64_t user2, const wmh_event *event) {
  const bool wrongUser = (options_.check & WMH_CHECK_USER_VALUES) != 0 &&
                         (user1 != reinterpret_cast<uint64_t>(this) || user2 != options_.user2);
  const char *problem = nullptr;
  if ((options_.check & WMH_CHECK_ARGUMENTS) != 0) {
    problem = event == nullptr ? "a null tab-stop record" : ArgumentProblem(*event);
  }
  if (!wrongUser && problem == nullptr) return true;
  if (wrongUser) ++result_.wrong_user_values;
  if (problem != nullptr) ++result_.bad_arguments;
  if (result_.first_bad_call[0] == '\0') {
    std::string text = wrongUser ? "other user values" : problem;
    if (event != nullptr) {
      text += ": ";
      AppendEventLines(text, *event);
      text.pop_back();  // the newline
    }
    // copy writes no terminator; the limit of one less than the array leaves the last byte at the
    // zero result_ started with.
    text.copy(result_.first_bad_call, sizeof result_.first_bad_call - 1);
  }
  return false;
}

int32_t Session::Tell() const {
  int32_t position = -1;
  entries_.streamTell(stream_, &position);
  return position;
}

void Session::FlushChars() {
  if (charCount_ == 0) return;
  // A character ends what a chunk start repeats; every call that looks at
  // that flushes the run first.
  emulation_.OtherCall();
  const size_t count = charCount_;
  charCount_ = 0;  // before the sink, which may throw
  if (!aborting_) sink_.Characters(chars_.data(), count);
}

void Session::AddChar(int32_t c) {
  if (options_.charsOneByOne) {
    emulation_.OtherCall();
    if (!aborting_) sink_.Characters(&c, 1);
    return;
  }
  chars_[charCount_++] = c;
  if (charCount_ == chars_.size()) FlushChars();
}

// Under the one-chunk emulation a break inside a record is answered with go on, and so is one at a
// record's end if the next chunk start would change the tab state. A scripted run without an
// answer function falls through to the last line and behaves as one chunk.
uint16_t Session::Answer(int64_t index, int32_t type, const BreakSite &site) {
  const bool end = type == SO_BREAK_END_OF_DOCUMENT;
  switch (options_.policy) {
    case WMH_POLICY_STOP_RAW: return SO_BREAK_STOP;
    case WMH_POLICY_AS_ONE_CHUNK:
      return end || (site.endsRecord && emulation_.StopKeepsState(proc_)) ? SO_BREAK_STOP
                                                                          : SO_BREAK_GO_ON;
    case WMH_POLICY_SCRIPTED:
      if (options_.answer) return options_.answer(index, type, site.kind);
      break;
  }
  return end ? SO_BREAK_STOP : SO_BREAK_GO_ON;
}

uint16_t Session::OnBreak(int32_t type, int32_t zero) {
  FlushChars();
  emulation_.OtherCall();
  const int64_t index = breaks_++;
  const BreakSite site = type == SO_BREAK_END_OF_DOCUMENT
                             ? BreakSite{BreakKind::kEndOfDocument, true}
                             : file_.ClassifyBreak(Tell());
  switch (site.kind) {
    case BreakKind::kParagraph: ++result_.paragraphs; break;
    case BreakKind::kPage: ++result_.page_breaks; break;
    case BreakKind::kUnknown: ++result_.unknown_breaks; break;
    case BreakKind::kEndOfDocument: break;
  }
  uint16_t answer = SO_BREAK_STOP;
  if (!aborting_) {
    answer = Answer(index, type, site);
    sink_.Break(type, zero, answer, site.kind);
    // The sink has already been told the policy's answer when it fails, so the module may get a
    // stop where the sink saw go on.
    if (sink_.Failed()) {
      aborting_ = true;
      abortStatus_ = {WMH_ERR_STOPPED, "the output stopped the run"};
      answer = SO_BREAK_STOP;
    }
  }
  // The end of the document ends the read whatever the answer.
  if (answer == SO_BREAK_STOP || type == SO_BREAK_END_OF_DOCUMENT) {
    stopped_ = true;
    lastBreakKind_ = site.kind;
    if (type == SO_BREAK_END_OF_DOCUMENT) ended_ = true;
  }
  return answer;
}

// The flush comes first because pending characters end the repetition: with three gathered,
// Repeats returns false and the stop is delivered. The position is noted even for a stop kept from
// the sink, since the emulation compares the whole reported set with the tab table.
void Session::OnTabStop(const TabStopRecord &stop) {
  FlushChars();
  emulation_.TabStopReported(stop.tabPosition);
  if (emulation_.Repeats(SO_EMIT_TAB_STOP, 0, 0) || aborting_) return;
  sink_.TabStop(stop);
}

// After an emulated stop the first spacing call is a repetition and is held back, and the
// emulation then waits for the indent. A second spacing call in its place breaks that pattern and
// is delivered.
void Session::OnSpacing(int32_t mode, int32_t twips, int32_t b, int32_t c) {
  FlushChars();
  if (emulation_.Repeats(SO_SET_SPACING, 0, 0) || aborting_) return;
  sink_.Spacing(mode, twips, b, c);
}

void Session::OnProperty(int32_t selector, int32_t a, int32_t b, int32_t c) {
  FlushChars();
  emulation_.PropertyReported(selector, a, proc_);
  if (emulation_.Repeats(SO_SET_PROPERTY, selector, b) || aborting_) return;
  sink_.Property(selector, a, b, c);
}

// Keeps the status as well as returning it, so that a later ReadChunk gives the same reason again.
Status Session::Abort(Status status) {
  aborting_ = true;
  abortStatus_ = status;
  return status;
}

bool Session::ReadSavedState(WmSavedState &state) const {
  if (proc_ == nullptr) return false;
  entries_.getData(&state, proc_);
  return true;
}

Status Session::Attach() {
  if (proc_ != nullptr) return {WMH_ERR_STATE, "the document is already open"};
  proc_ = entries_.allocProc();
  if (proc_ == nullptr)
    return Abort({WMH_ERR_NO_MEMORY, "the module could not allocate its filter block"});
  // The stream first: it resets every routine slot, so registration follows.
  entries_.localUp(file_.host(), &stream_, proc_);
  if (stream_ == nullptr) {
    return Abort({WMH_ERR_NO_MEMORY, "the module could not create its input stream"});
  }
  RegisterOn(proc_);
  sink_.AttachSavedState(this);
  // A file object may come with failures already counted; if it starts at 2, only a third one is
  // this run's.
  fileFailuresAtStart_ = file_.realFailures();
  return Status::Ok();
}

Status Session::ReadOn() {
  Status status = ReadOnce();
  while (status.ok() && !ended_) status = ReadChunk();
  return status;
}

Status Session::ReadOnce() {
  if (proc_ == nullptr) return {WMH_ERR_STATE, "no document is attached"};
  // A host that used Attach opens the stream itself, so opened_ is set here. Clearing ended_ lets
  // ReadChunk read again after the end, while aborting_ stays set and an aborted session still
  // returns its old status.
  opened_ = true;
  ended_ = false;
  result_.ended = 0;
  return ReadChunk();
}

Status Session::Open() {
  const Status attached = Attach();
  if (!attached.ok()) return attached;
  FileInfo info{};
  result_.open_result = entries_.streamOpen(stream_, 0, 0, &info, proc_);
  sink_.StreamOpened(result_.open_result);
  // Asked before the open result, so that a file that could not be read is not reported as one
  // that is no document.
  if (file_.realFailures() > fileFailuresAtStart_) {
    return Abort({WMH_ERR_FILE, "reading failed: " + file_.failureReason()});
  }
  if (result_.open_result != WM_OK) return Abort({WMH_ERR_NOT_A_DOCUMENT, kNotADocument});
  entries_.streamSection(stream_, proc_);
  FlushChars();
  if (outOfMemory_)
    return Abort({WMH_ERR_NO_MEMORY, "out of memory while taking the module's output"});
  opened_ = true;
  return Status::Ok();
}

Status Session::ReadChunk() {
  if (!opened_ || ended_ || aborting_) {
    return aborting_ ? abortStatus_ : Status{WMH_ERR_STATE, "no chunk is left to read"};
  }
  // Checked before the read: with a limit of 3, a document that ends in its third read succeeds
  // and a fourth read is refused.
  if (options_.maxReads != 0 && result_.reads >= options_.maxReads) {
    return Abort({WMH_ERR_MODULE,
                  "the document took more than " + std::to_string(options_.maxReads) + " reads"});
  }
  stopped_ = false;
  const int32_t r = entries_.streamRead(stream_, proc_);
  ++result_.reads;
  FlushChars();
  // Safely sets aborting_ but no abortStatus_, so this test has to come before the one that
  // returns abortStatus_.
  if (outOfMemory_) {
    return Abort({WMH_ERR_NO_MEMORY, "out of memory while taking the module's output"});
  }
  if (aborting_) return abortStatus_;
  if (file_.realFailures() > fileFailuresAtStart_) {
    return Abort({WMH_ERR_FILE, "reading failed: " + file_.failureReason()});
  }
  // A read that returns with no stop would otherwise be repeated by the loops in Run and ReadOn,
  // without end when maxReads is 0.
  if (!ended_ && !stopped_) {
    return Abort({WMH_ERR_MODULE, "the module's read returned without a break answered with 1"});
  }
  Status status;
  if (!ended_) {
    ++result_.stops;
    // What one chunk does after the break comes before the read's result.
    status = AfterStop();
  }
  if (!aborting_) sink_.StreamReadReturned(r);
  if (ended_) result_.ended = 1;
  return status;
}

Status Session::AfterStop() {
  if (!emulation_.active() && !options_.onStop) return Status::Ok();
  wmh_stop stop{};
  stop.index = result_.stops - 1;
  stop.break_type = SO_BREAK_PARAGRAPH;
  stop.break_kind = static_cast<int32_t>(lastBreakKind_);
  stop.position = Tell();
  // The header's copy of the saved state is the module's, field for field.
  auto &state = *reinterpret_cast<WmSavedState *>(&stop.state);
  entries_.getData(&state, proc_);
  // One chunk goes on after the break; the hook sees the state it would hold.
  const bool restore = emulation_.active() && emulation_.AtStop(lastBreakKind_, state, sink_);
  if (options_.onStop && !options_.onStop(stop)) {
    return Abort({WMH_ERR_STOPPED, "the stop hook ended the run"});
  }
  if (stop.seek != 0) entries_.streamSeek(stream_, &stop.position);
  // The state lives inside stop, so what AtStop cleared and what the hook edited go back together.
  // At a page break AtStop returns false, and the state is written just when the hook asks for it.
  if (restore || stop.restore != 0) entries_.setData(&state, proc_);
  return Status::Ok();
}

Status Session::Run() {
  Status status = Open();
  while (status.ok() && !ended_) status = ReadChunk();
  // A failed run skips Finish, so a sink that holds output back until then does not write the
  // rest. Finish may itself write, as the text output's flush does, hence the second look at
  // Failed.
  if (!status.ok()) return status;
  sink_.Finish();
  if (sink_.Failed()) return {WMH_ERR_STOPPED, "the output stopped the run"};
  return Status::Ok();
}

}  // namespace wmhost
