// The test host: the host library's pieces set up for the module's own
// tests.  The module is linked in; a document is a memory file of the
// library's that logs every call and can be made to misbehave; the
// library's output routines hand every call to a Recorder, which keeps it
// in a short text form ("char 65", "property 8 2 1 0", "break 1 0") and
// answers the breaks as the test says; a Session makes the block and the
// stream, lets a test call the entry points one at a time, and reads to the
// end through the library's driver.
#ifndef WORDMARC_TESTS_TEST_HOST_H
#define WORDMARC_TESTS_TEST_HOST_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/event.h"
#include "doc_builder.h"
#include "driver/session.h"
#include "file/file.h"
#include "host_memory.h"
#include "host_options.h"
#include "module/module.h"
#include "wordmarc.h"
#include "wordmarc_layout.h"

namespace wmtest {

// The module linked into the tests, as the host library sees it.
const wmhost::Module &LinkedModule();

// The one guard on the tests' read loops: far more reads than any test
// document has breaks.
inline constexpr uint32_t kMaxReads = 100000;

// What a failing read stores as its count: garbage the module must disregard.
inline constexpr uint32_t kFailedReadCount = 12345;

// A memory file over a copy of the bytes that logs every call, offers the
// 32-bit positioning path (or the 64-bit one) and stores kFailedReadCount
// when a read fails.
std::unique_ptr<wmhost::MemoryFile> MakeFile(const Bytes &bytes = {}, bool path64 = false);

// Changes some of the file's faults, keeping the others.
void EditFaults(wmhost::File &file, const std::function<void(wmh_file_faults &)> &edit);

// The calls of the file's log from the from-th on, one per line.
std::string LogText(const wmhost::File &file, size_t from = 0);

// An output-routine call in the tests' short form: the routine's word and
// its own arguments ("tabstop 1 0 32 144": kind, alignChar, leaderChar,
// tabPosition).  A run of characters is one "char" per character.
std::vector<std::string> ShortTexts(const wmh_event &event);

// Every output-routine call the library's routines receive, in the short form.
class Recorder : public wmhost::EventRecordSink {
 public:
  std::vector<std::string> events;

  // The break answers, in order; when none is left, defaultAnswer.
  std::deque<uint16_t> breakAnswers;
  uint16_t defaultAnswer = SO_BREAK_GO_ON;
  // Stop at every break: one chunk per paragraph.
  void StopAtEveryBreak() { defaultAnswer = SO_BREAK_STOP; }
  // Go on at paragraph breaks and stop at the end of the document.
  bool stopAtEnd = true;
  // The answer to the next break, of type SO_BREAK_*.
  uint16_t Answer(int32_t type);

  // Events since the last Take(), and forget them.
  std::vector<std::string> Take();
  std::string Joined(const char *separator = ", ") const;
  // Only the characters, as a string (SO_CHAR_PAST_END shown as '~').
  std::string Text() const;
  // Whether the last event recorded is the end-of-document break.
  bool AtEnd() const;

  // Called with each event right after it is recorded, while the module is
  // still inside the call: lets a test look at the decoder state there.
  std::function<void(const std::string &event)> onEvent;

 protected:
  void Event(const wmh_event &event) override;
};

// One document through the linked module.  The constructor makes the block
// and the stream over the document and registers the library's routines,
// checked for their user values, each character delivered during its call;
// the test calls the entry points itself or lets the driver read on.
class Session {
  std::unique_ptr<wmhost::MemoryFile> owned_;  // first: file refers to it

 public:
  explicit Session(const Bytes &document = {}, bool path64 = false);
  explicit Session(const Doc &doc, bool path64 = false) : Session(doc.bytes, path64) {}
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // VwStreamOpen alone, without the section.
  int32_t Open();
  // One VwStreamRead.
  int32_t Read() { return VwStreamRead(stream, proc); }
  // The driver's reads from where the stream stands to the end-of-document
  // break, with the recorder's answers and the stop hook, within kMaxReads.
  // False when the end did not come.
  bool ReadToEnd();
  // The driver's reads to the end, stopping at every break: the events of
  // each chunk, joined.
  std::vector<std::string> Chunks();
  // Open, then the driver's reads to the end; the events of the reads.
  std::vector<std::string> DecodeAll();
  int32_t Tell();
  int32_t Seek(int32_t position) { return VwStreamSeek(stream, &position); }

  // The decoder state at the head of the block, scratch part included.
  wm::DecoderState &State() { return proc->state; }
  // The library's routines and user values on a block of the test's own.
  void RegisterOn(ProcBlock *block) { driver_.RegisterOn(block); }
  // Calls whose user values were not the ones registered.
  uint64_t WrongUserValues() const { return driver_.result().wrong_user_values; }

  wmhost::MemoryFile &file;
  Recorder recorder;
  // Called by the driver at each stop before the end; false ends the run.
  std::function<bool(wmh_stop &stop)> onStop;

 private:
  wmhost::Session driver_;

 public:
  ProcBlock *proc = nullptr;
  InputStream *stream = nullptr;
};

}  // namespace wmtest

#endif
