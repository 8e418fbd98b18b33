// The one record of an output-routine call (wmh_event) and its one text
// form: the JSON line that `wordmarc events` prints.
#ifndef WORDMARC_HOST_EVENT_H
#define WORDMARC_HOST_EVENT_H

#include <cstdint>
#include <string>

#include "common/sink.h"
#include "wordmarc_host.h"

namespace wmhost {

const char *EventName(int32_t routine);

// Appends the event's lines: one per call, each ending in a newline.
void AppendEventLines(std::string &out, const wmh_event &event);

// What is wrong with the event's arguments by the ranges the module
// documents, or null when nothing is.
const char *ArgumentProblem(const wmh_event &event);

// Builders of the record, one per call.
wmh_event CallEvent(int32_t routine, int32_t argCount, int32_t a = 0, int32_t b = 0, int32_t c = 0,
                    int32_t d = 0);
wmh_event CharsEvent(const int32_t *chars, size_t count);
wmh_event TabStopEvent(const TabStopRecord &stop);
wmh_event BreakEvent(int32_t type, int32_t zero, uint16_t answer, BreakKind kind);
wmh_event ResultEvent(int32_t call, int32_t result);

// A sink that hands each call on as a wmh_event record.
class EventRecordSink : public Sink {
 public:
  void StreamOpened(int32_t result) override { Event(ResultEvent(WMH_CALL_STREAM_OPEN, result)); }
  void StreamReadReturned(int32_t result) override {
    Event(ResultEvent(WMH_CALL_STREAM_READ, result));
  }
  void Characters(const int32_t *chars, size_t count) override { Event(CharsEvent(chars, count)); }
  void Special(int32_t code) override { Event(CallEvent(SO_EMIT_SPECIAL, 1, code)); }
  void TabStop(const TabStopRecord &stop) override { Event(TabStopEvent(stop)); }
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override {
    Event(BreakEvent(type, zero, answer, kind));
  }
  void Section(int32_t a, int32_t b, int32_t c) override {
    Event(CallEvent(SO_DECLARE_SECTION, 3, a, b, c));
  }
  void Failure(int32_t code) override { Event(CallEvent(SO_REPORT_FAILURE, 1, code)); }
  void Spacing(int32_t mode, int32_t twips, int32_t b, int32_t c) override {
    Event(CallEvent(SO_SET_SPACING, 4, mode, twips, b, c));
  }
  void Property(int32_t selector, int32_t a, int32_t b, int32_t c) override {
    Event(CallEvent(SO_SET_PROPERTY, 4, selector, a, b, c));
  }

 protected:
  virtual void Event(const wmh_event &event) = 0;
};

}  // namespace wmhost

#endif
