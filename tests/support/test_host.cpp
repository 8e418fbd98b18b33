/*
 * Connects the host library's file, driver and event sink to the tests. A Session builds its file
 * with MakeFile, then a driver over the linked module whose options call back into the Session:
 * breaks are answered by Recorder::Answer, stops go to the onStop hook. Events arrive at
 * Recorder::Event, which stores them as the short texts that Text, AtEnd and Joined work on.
 * Library errors during setup are reported as test failures through ADD_FAILURE, not thrown.
 */
#include "test_host.h"

#include <gtest/gtest.h>

#include <utility>

#include "wordmarc_host_linked.h"

namespace wmtest {

const wmhost::Module &LinkedModule() {
  // The static local is initialised on the first call only, so all tests in the process share one
  // wrapped module.
  static const std::unique_ptr<wmhost::Module> module = [] {
    const wmh_static_module entries = wmh_linked_module_entries("the module linked into the tests");
    std::unique_ptr<wmhost::Module> linked;
    const wmhost::Status status = wmhost::Module::Wrap(entries, linked);
    if (!status.ok()) ADD_FAILURE() << status.message();
    return linked;
  }();
  return *module;
}

std::unique_ptr<wmhost::MemoryFile> MakeFile(const Bytes &bytes, bool path64) {
  std::unique_ptr<wmhost::MemoryFile> file =
      wmhost::MemoryFile::Copy(bytes.data(), bytes.size(), "test document");
  EditFaults(*file, [path64](wmh_file_faults &f) {
    f.path = path64 ? WMH_PATH_64 : WMH_PATH_32;
    f.failed_read_count = kFailedReadCount;
  });
  file->LogCalls(true);
  return file;
}

// Reads the current faults, lets edit change them and writes the whole struct back, which is why
// fields that edit does not touch keep their values.
void EditFaults(wmhost::File &file, const std::function<void(wmh_file_faults &)> &edit) {
  wmh_file_faults faults = file.faults();
  edit(faults);
  const wmhost::Status status = file.SetFaults(faults);
  if (!status.ok()) ADD_FAILURE() << status.message();
}

std::string LogText(const wmhost::File &file, size_t from) {
  std::string text;
  for (size_t i = from; i < file.log().size(); ++i) text += wmhost::CallText(file.log()[i]) + "\n";
  return text;
}

std::vector<std::string> ShortTexts(const wmh_event &event) {
  // A run holding 65, 66 and 67 becomes three texts, "char 65", "char 66" and "char 67". Without a
  // chars pointer the event takes the general path below and is written from its args.
  if (event.routine == SO_EMIT_CHAR && event.chars != nullptr) {
    std::vector<std::string> chars;
    for (size_t i = 0; i < event.char_count; ++i)
      chars.push_back("char " + std::to_string(event.chars[i]));
    return chars;
  }
  const char *word = "?";
  switch (event.routine) {
    case SO_EMIT_CHAR: word = "char"; break;
    case SO_EMIT_SPECIAL: word = "special"; break;
    case SO_EMIT_TAB_STOP: word = "tabstop"; break;
    case SO_EMIT_BREAK: word = "break"; break;
    case SO_DECLARE_SECTION: word = "section"; break;
    case SO_REPORT_FAILURE: word = "failure"; break;
    case SO_SET_SPACING: word = "spacing"; break;
    case SO_SET_PROPERTY: word = "property"; break;
  }
  std::string text = word;
  for (int32_t i = 0; i < event.arg_count; ++i) text += " " + std::to_string(event.args[i]);
  return {text};
}

// ---- Recorder ------------------------------------------------------------

void Recorder::Event(const wmh_event &event) {
  // The results of open and read are not output-routine calls.
  if (event.routine == WMH_CALL_STREAM_OPEN || event.routine == WMH_CALL_STREAM_READ) return;
  // One event may give several texts; onEvent runs once for each, right after that text is stored
  // and before the next one is.
  for (std::string &text : ShortTexts(event)) {
    events.push_back(std::move(text));
    if (onEvent) onEvent(events.back());
  }
}

// The order of precedence is the queue, then stopAtEnd for the end of the document, then
// defaultAnswer. A queued answer is used up by whichever break comes next, the final one included.
uint16_t Recorder::Answer(int32_t type) {
  if (!breakAnswers.empty()) {
    const uint16_t answer = breakAnswers.front();
    breakAnswers.pop_front();
    return answer;
  }
  if (type == SO_BREAK_END_OF_DOCUMENT && stopAtEnd) return SO_BREAK_STOP;
  return defaultAnswer;
}

std::vector<std::string> Recorder::Take() {
  std::vector<std::string> taken;
  taken.swap(events);
  return taken;
}

std::string Recorder::Joined(const char *separator) const {
  std::string text;
  for (size_t i = 0; i < events.size(); ++i) {
    if (i) text += separator;
    text += events[i];
  }
  return text;
}

std::string Recorder::Text() const {
  std::string text;
  for (const std::string &e : events) {
    // Only lines with the "char " prefix count; the code after it is narrowed to a single char.
    if (e.rfind("char ", 0) == 0) {
      const long c = std::stol(e.substr(5));
      text += c == SO_CHAR_PAST_END ? '~' : static_cast<char>(c);
    }
  }
  return text;
}

bool Recorder::AtEnd() const {
  return !events.empty() &&
         events.back() == "break " + std::to_string(SO_BREAK_END_OF_DOCUMENT) + " 0";
}

// ---- Session -----------------------------------------------------------------

namespace {

// The lambdas keep a reference to the Session, so it must not move while the driver exists. The
// driver is declared after recorder and onStop, so both are already constructed when these options
// are made.
wmhost::RunOptions TestRunOptions(Session &s) {
  wmhost::RunOptions options;
  options.policy = WMH_POLICY_SCRIPTED;
  options.check = WMH_CHECK_USER_VALUES;
  options.charsOneByOne = true;
  options.maxReads = kMaxReads;
  options.answer = [&s](int64_t, int32_t type, wmhost::BreakKind) {
    return s.recorder.Answer(type);
  };
  // Without a hook each stop answers true and the run goes on.
  options.onStop = [&s](wmh_stop &stop) { return !s.onStop || s.onStop(stop); };
  return options;
}

}  // namespace

// The member order in the class matters here: owned_ comes first because file refers to what it
// points to, and driver_ is built from file and recorder. The proc and stream members come after
// driver_, so their null initialisers have run before the body fills them in.
Session::Session(const Bytes &document, bool path64)
    : owned_(MakeFile(document, path64)),
      file(*owned_),
      driver_(LinkedModule(), file, recorder, TestRunOptions(*this)) {
  const wmhost::Status attached = driver_.Attach();
  if (!attached.ok()) ADD_FAILURE() << attached.message();
  proc = driver_.proc();
  stream = driver_.stream();
}

int32_t Session::Open() {
  FileInfo info{};
  return VwStreamOpen(stream, 0, 0, &info, proc);
}

int32_t Session::Tell() {
  int32_t position = -99;  // what VwStreamTell leaves alone shows
  VwStreamTell(stream, &position);
  return position;
}

bool Session::ReadToEnd() {
  const wmhost::Status status = driver_.ReadOn();
  // A good status alone is not enough, since the driver must also have seen the end.
  return status.ok() && driver_.ended();
}

// Does not call Open and does not clear the recorder first, so events already recorded become part
// of the first chunk. The default answer stays at stop afterwards, and answers still queued in
// breakAnswers take precedence over it.
std::vector<std::string> Session::Chunks() {
  std::vector<std::string> chunks;
  recorder.StopAtEveryBreak();
  // The test's own onStop is set aside while this collecting hook runs and is put back after the
  // reads.
  std::function<bool(wmh_stop &)> hook = std::exchange(onStop, [&](wmh_stop &) {
    chunks.push_back(recorder.Joined());
    recorder.Take();
    return true;
  });
  ReadToEnd();
  onStop = std::move(hook);
  chunks.push_back(recorder.Joined());  // the last, which ends the document
  recorder.Take();
  return chunks;
}

std::vector<std::string> Session::DecodeAll() {
  Open();
  // Drops the events recorded up to and during Open, so the result holds those of the reads alone.
  recorder.Take();
  ReadToEnd();
  return recorder.Take();
}

}  // namespace wmtest
