// What a document sink receives from the driver: every output-routine call
// of the module, with the routine's own arguments, plus the results of open
// and read.  Characters arrive in runs: the driver gathers the SOEmitChar
// calls that follow one another and hands them over at the next other call.
#ifndef WORDMARC_HOST_SINK_H
#define WORDMARC_HOST_SINK_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "break_kind.h"
#include "common/byte_output.h"
#include "wordmarc.h"
#include "wordmarc_host.h"

namespace wmhost {

// What ended a break: the format's kinds, whose numbers are the public
// WMH_BREAK_* (a cast takes one to the other).
using wmformat::BreakKind;
using wmformat::BreakSite;
static_assert(static_cast<int>(BreakKind::kParagraph) == WMH_BREAK_PARAGRAPH);
static_assert(static_cast<int>(BreakKind::kPage) == WMH_BREAK_PAGE);
static_assert(static_cast<int>(BreakKind::kEndOfDocument) == WMH_BREAK_END_OF_DOCUMENT);
static_assert(static_cast<int>(BreakKind::kUnknown) == WMH_BREAK_UNKNOWN);

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void StreamOpened(int32_t /*result*/) {}
  virtual void StreamReadReturned(int32_t /*result*/) {}
  // SOEmitChar arguments as the module passed them; chars is not
  // NUL-terminated and is valid only during the call.
  virtual void Characters(const int32_t* /*chars*/, size_t /*count*/) {}
  virtual void Special(int32_t /*code*/) {}
  // Valid only during the call.
  virtual void TabStop(const TabStopRecord& /*stop*/) {}
  // answer: what the driver answers the module for this break.
  virtual void Break(int32_t /*type*/, int32_t /*zero*/, uint16_t /*answer*/, BreakKind) {}
  virtual void Section(int32_t, int32_t, int32_t) {}
  virtual void Failure(int32_t /*code*/) {}
  virtual void Spacing(int32_t /*mode*/, int32_t /*twips*/, int32_t, int32_t) {}
  virtual void Property(int32_t /*selector*/, int32_t, int32_t, int32_t) {}
  // The document has been read to its end; the sink's output is complete.
  virtual void Finish() {}
  // True once the sink cannot go on (its output failed, its caller asked to
  // stop): the driver then stops reading at the next break.
  virtual bool Failed() const { return false; }
  // Why Failed(), in a line, when the sink knows more than that its output
  // refused bytes (a temporary file it could not write, say); else empty.
  virtual std::string FailureReason() const { return {}; }
};

}  // namespace wmhost

#endif
