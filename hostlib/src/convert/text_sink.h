// The document as UTF-8 plain text: a line per paragraph (a page break ends
// its line with a form feed), the indent as leading spaces, tabs as tab characters or, with
// expandTabs, as spaces up to the document's tab stops as the tab ruler places them (a stop
// aligned on a character puts that character, or the end of the text behind the tab, on the stop).
#ifndef WORDMARC_HOST_TEXT_SINK_H
#define WORDMARC_HOST_TEXT_SINK_H

#include "charset/charset.h"
#include "common/column_line.h"
#include "common/output_buffer.h"
#include "common/sink.h"

namespace wmhost {

struct TextOptions {
  bool expandTabs = false;
  const Charset *charset = &Charset::Latin1();
};

class TextSink : public Sink {
 public:
  TextSink(TextOptions options, ByteOutput &out)
      : options_(options), out_(out), line_(*options_.charset, options_.expandTabs) {}

  void Characters(const int32_t *chars, size_t count) override;
  void Special(int32_t code) override;
  void TabStop(const TabStopRecord &stop) override;
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override;
  void Property(int32_t selector, int32_t a, int32_t b, int32_t c) override;
  void Finish() override;
  bool Failed() const override { return out_.failed(); }

 private:
  // A page break ends its line with a form feed.
  void EndLine(bool pageBreak = false);

  TextOptions options_;
  OutputBuffer out_;
  // The line waits here for its tabs to be laid out or, without expandTabs,
  // kept as tab characters.
  ColumnLine<Utf8Cells> line_;
};

}  // namespace wmhost

#endif
