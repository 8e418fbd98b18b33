// What a document sink receives: every output-routine call of the module,
// with the routine's own arguments, plus the two results the driver sees.
#ifndef WORDMARC_TOOLS_SINK_H
#define WORDMARC_TOOLS_SINK_H

#include <cstdint>
#include <string>

#include "wordmarc.h"

namespace wmtool {

// A break of type 1 is a paragraph break (byte 13) or a page break (byte 4);
// the driver tells them apart by the byte that ended the chunk of input.
enum class BreakKind { kParagraph, kPage, kEndOfDocument };

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void StreamOpened(int32_t /*result*/) {}
  virtual void StreamReadReturned(int32_t /*result*/) {}
  virtual void EmitChar(int32_t /*character*/) {}
  virtual void EmitSpecial(int32_t /*code*/) {}
  virtual void EmitTabStop(const TabStopRecord & /*stop*/) {}
  // answer: what the driver answers the module for this break.
  virtual void EmitBreak(int32_t /*type*/, int32_t /*zero*/, uint16_t /*answer*/, BreakKind) {}
  virtual void DeclareSection(int32_t, int32_t, int32_t) {}
  virtual void ReportFailure(int32_t /*code*/) {}
  virtual void SetSpacing(int32_t /*mode*/, int32_t /*twips*/, int32_t, int32_t) {}
  virtual void SetProperty(int32_t /*selector*/, int32_t, int32_t, int32_t) {}
  // The document has been read to its end; the sink's output is complete.
  virtual void Finish() {}
  // The output the sink has made and the driver not yet taken away.
  const std::string &output() const { return out_; }
  std::string &pending() { return out_; }

 protected:
  std::string out_;
};

}  // namespace wmtool

#endif
