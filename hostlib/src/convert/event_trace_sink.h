// The raw output-routine trace: the JSON line of every call (see event.h),
// in call order.
#ifndef WORDMARC_HOST_EVENT_TRACE_SINK_H
#define WORDMARC_HOST_EVENT_TRACE_SINK_H

#include "common/event.h"
#include "common/output_buffer.h"

namespace wmhost {

class EventTraceSink : public EventRecordSink {
 public:
  explicit EventTraceSink(ByteOutput &out) : out_(out) {}
  void StreamOpened(int32_t result) override {
    EventRecordSink::StreamOpened(result);
    out_.Flush();  // a refused file's trace is this one line
  }
  void Finish() override { out_.Flush(); }
  bool Failed() const override { return out_.failed(); }

 private:
  void Event(const wmh_event &event) override {
    AppendEventLines(out_.text(), event);
    out_.Made();
  }
  OutputBuffer out_;
};

}  // namespace wmhost

#endif
