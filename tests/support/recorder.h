// Registers every output routine the decoder calls and turns each call into
// a readable event such as "char 65", "property 8 2 1 0" or "break 1 0".
// Every call's user values are checked against the ones the recorder set.
#ifndef WORDMARC_TESTS_RECORDER_H
#define WORDMARC_TESTS_RECORDER_H

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "wordmarc.h"

namespace wmtest {

class Recorder {
 public:
  // user1 is the recorder's own address, user2 this constant: both are
  // checked on every call.
  static constexpr uint64_t kUser2 = 0x5555666677778888ull;

  // Registers all eight routines and the user values on proc.
  void Attach(ProcBlock *proc);

  std::vector<std::string> events;
  int wrongUserValues = 0;  // calls whose last two arguments were not the ones set

  // The break routine's answers, in order; when empty it answers defaultAnswer.
  std::deque<uint16_t> breakAnswers;
  uint16_t defaultAnswer = SO_BREAK_GO_ON;
  // Stop at every break: one chunk per paragraph.
  void StopAtEveryBreak() { defaultAnswer = SO_BREAK_STOP; }
  // Go on at paragraph breaks and stop at the end of the document.
  bool stopAtEnd = true;

  // Events since the last Take(), and forget them.
  std::vector<std::string> Take();
  std::string Joined(const char *separator = ", ") const;

  // Convenience: only the characters, as a string (SO_CHAR_PAST_END shown as '~').
  std::string Text() const;

  // Whether the last event recorded is the end-of-document break.
  bool AtEnd() const;

  // Called with each event right after it is recorded, while the module is
  // still inside the call: lets a test look at the decoder state there.
  std::function<void(const std::string &event)> onEvent;

 private:
  void Check(uint64_t u1, uint64_t u2);
  void Push(std::string event);
  static Recorder *Self(uint64_t u1) { return reinterpret_cast<Recorder *>(u1); }
  static void OnChar(int32_t c, uint64_t u1, uint64_t u2);
  static void OnSpecial(int32_t c, uint64_t u1, uint64_t u2);
  static void OnTabStop(const TabStopRecord *stop, uint64_t u1, uint64_t u2);
  static uint16_t OnBreak(int32_t type, int32_t zero, uint64_t u1, uint64_t u2);
  static void OnSection(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2);
  static void OnFailure(int32_t code, uint64_t u1, uint64_t u2);
  static void OnSpacing(int32_t mode, int32_t twips, int32_t b, int32_t c, uint64_t u1,
                        uint64_t u2);
  static void OnProperty(int32_t sel, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2);
};

}  // namespace wmtest

#endif
