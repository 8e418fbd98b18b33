// The raw output-routine trace: one JSON object per line, per call, in call
// order:  {"call":"NAME","args":[...]}  with the routine's own arguments as
// integers; a break also carries "answer"; the open and every read carry
// "result".
#ifndef WORDMARC_TOOLS_EVENTS_SINK_H
#define WORDMARC_TOOLS_EVENTS_SINK_H

#include <initializer_list>
#include <string>

#include "sink.h"

namespace wmtool {

class EventsSink : public Sink {
 public:
  void StreamOpened(int32_t result) override { Result("VwStreamOpen", result); }
  void StreamReadReturned(int32_t result) override { Result("VwStreamRead", result); }
  void EmitChar(int32_t c) override { Call("SOEmitChar", {c}); }
  void EmitSpecial(int32_t code) override { Call("SOEmitSpecial", {code}); }
  void EmitTabStop(const TabStopRecord &s) override {
    Call("SOEmitTabStop", {s.kind, s.alignChar, s.leaderChar, s.tabPosition});
  }
  void EmitBreak(int32_t type, int32_t zero, uint16_t answer, BreakKind) override;
  void DeclareSection(int32_t a, int32_t b, int32_t c) override {
    Call("SODeclareSection", {a, b, c});
  }
  void ReportFailure(int32_t code) override { Call("SOReportFailure", {code}); }
  void SetSpacing(int32_t mode, int32_t twips, int32_t b, int32_t c) override {
    Call("SOSetSpacing", {mode, twips, b, c});
  }
  void SetProperty(int32_t selector, int32_t a, int32_t b, int32_t c) override {
    Call("SOSetProperty", {selector, a, b, c});
  }

 private:
  void Call(const char *name, std::initializer_list<int64_t> args);
  void Result(const char *name, int32_t result);
};

}  // namespace wmtool

#endif
