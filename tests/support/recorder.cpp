/*
 * Turns the decoder's callbacks into text events and answers its breaks. Attach hands the
 * recorder's address to the decoder as the first user value; each static callback casts that value
 * back to a Recorder, checks the user values and passes one formatted line to Push. The recorder
 * must therefore stay at the same address for as long as the block may call it. Text and AtEnd
 * read the formatted lines back, so they depend on the exact wording the callbacks produce.
 */
#include "recorder.h"

#include <utility>

namespace wmtest {

void Recorder::Attach(ProcBlock *proc) {
  VwSetSoRtn(SO_EMIT_CHAR, reinterpret_cast<SORoutine>(&OnChar), proc);
  VwSetSoRtn(SO_EMIT_SPECIAL, reinterpret_cast<SORoutine>(&OnSpecial), proc);
  VwSetSoRtn(SO_EMIT_TAB_STOP, reinterpret_cast<SORoutine>(&OnTabStop), proc);
  VwSetSoRtn(SO_EMIT_BREAK, reinterpret_cast<SORoutine>(&OnBreak), proc);
  VwSetSoRtn(SO_DECLARE_SECTION, reinterpret_cast<SORoutine>(&OnSection), proc);
  VwSetSoRtn(SO_REPORT_FAILURE, reinterpret_cast<SORoutine>(&OnFailure), proc);
  VwSetSoRtn(SO_SET_SPACING, reinterpret_cast<SORoutine>(&OnSpacing), proc);
  VwSetSoRtn(SO_SET_PROPERTY, reinterpret_cast<SORoutine>(&OnProperty), proc);
  VwSetUser(reinterpret_cast<uint64_t>(this), kUser2, proc);
}

// A mismatch only raises the counter and the event is still recorded, so a test has to look at
// wrongUserValues itself.
void Recorder::Check(uint64_t u1, uint64_t u2) {
  if (u1 != reinterpret_cast<uint64_t>(this) || u2 != kUser2) ++wrongUserValues;
}

void Recorder::Push(std::string event) {
  events.push_back(std::move(event));
  // The hook receives a reference to the stored element, which is good only until events is
  // changed.
  if (onEvent) onEvent(events.back());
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
    // The rfind call with position 0 tests for a prefix, and the number starts at index 5: "char
    // 65" adds 'A'.
    if (e.rfind("char ", 0) == 0) {
      const long c = std::stol(e.substr(5));
      text += c == SO_CHAR_PAST_END ? '~' : static_cast<char>(c);
    }
  }
  return text;
}

// Compares whole text, so the format must match the one OnBreak writes, with its second argument
// 0.
bool Recorder::AtEnd() const {
  return !events.empty() &&
         events.back() == "break " + std::to_string(SO_BREAK_END_OF_DOCUMENT) + " 0";
}

void Recorder::OnChar(int32_t c, uint64_t u1, uint64_t u2) {
  Recorder *r = Self(u1);
  r->Check(u1, u2);
  r->Push("char " + std::to_string(c));
}

void Recorder::OnSpecial(int32_t c, uint64_t u1, uint64_t u2) {
  Recorder *r = Self(u1);
  r->Check(u1, u2);
  r->Push("special " + std::to_string(c));
}

void Recorder::OnTabStop(const TabStopRecord *s, uint64_t u1, uint64_t u2) {
  Recorder *r = Self(u1);
  r->Check(u1, u2);
  // The fields are copied into text during the call, so the record need not outlive it.
  r->Push("tabstop " + std::to_string(s->kind) + " " + std::to_string(s->alignChar) + " " +
          std::to_string(s->leaderChar) + " " + std::to_string(s->tabPosition));
}

// Pushes the event before choosing the answer, so an onEvent hook can still queue an answer for
// this very break. Queued answers win even at the end of the document; after them comes stopAtEnd,
// then defaultAnswer.
uint16_t Recorder::OnBreak(int32_t type, int32_t zero, uint64_t u1, uint64_t u2) {
  Recorder *r = Self(u1);
  r->Check(u1, u2);
  r->Push("break " + std::to_string(type) + " " + std::to_string(zero));
  if (!r->breakAnswers.empty()) {
    const uint16_t answer = r->breakAnswers.front();
    r->breakAnswers.pop_front();
    return answer;
  }
  if (type == SO_BREAK_END_OF_DOCUMENT && r->stopAtEnd) return SO_BREAK_STOP;
  return r->defaultAnswer;
}

void Recorder::OnSection(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
  Recorder *r = Self(u1);
  r->Check(u1, u2);
  r->Push("section " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
}

void Recorder::OnFailure(int32_t code, uint64_t u1, uint64_t u2) {
  Recorder *r = Self(u1);
  r->Check(u1, u2);
  r->Push("failure " + std::to_string(code));
}

void Recorder::OnSpacing(int32_t mode, int32_t twips, int32_t b, int32_t c, uint64_t u1,
                         uint64_t u2) {
  Recorder *r = Self(u1);
  r->Check(u1, u2);
  r->Push("spacing " + std::to_string(mode) + " " + std::to_string(twips) + " " +
          std::to_string(b) + " " + std::to_string(c));
}

void Recorder::OnProperty(int32_t sel, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t u2) {
  Recorder *r = Self(u1);
  r->Check(u1, u2);
  r->Push("property " + std::to_string(sel) + " " + std::to_string(a) + " " + std::to_string(b) +
          " " + std::to_string(c));
}

}  // namespace wmtest
