// The document as a standalone HTML5 page: a <p> per paragraph, raised runs
// as <sup>, lowered runs as <sub>, the other attributes as classes named
// after their code (wm-a2, wm-a3, wm-a4, wm-a12), regions as wm-region,
// indents and line spacing as CSS, page breaks as <hr class="wm-page-break">.
#ifndef WORDMARC_HOST_HTML_SINK_H
#define WORDMARC_HOST_HTML_SINK_H

#include <cstdint>
#include <string>

#include "charset.h"
#include "output_buffer.h"
#include "sink.h"

namespace wmhost {

struct HtmlOptions {
  std::string title = "WordMARC document";
  const Charset *charset = &Charset::Latin1();
};

class HtmlSink : public Sink {
 public:
  HtmlSink(HtmlOptions options, ByteOutput &out);

  void Characters(const int32_t *chars, size_t count) override;
  void Special(int32_t code) override;
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override;
  void Spacing(int32_t mode, int32_t twips, int32_t b, int32_t c) override;
  void Property(int32_t selector, int32_t a, int32_t b, int32_t c) override;
  void Finish() override;
  bool Failed() const override { return output_.failed(); }

 private:
  void Append(char32_t c);
  void OpenParagraph();
  void FlushRun();
  void CloseParagraph();

  HtmlOptions options_;
  OutputBuffer output_;
  std::string &out_;       // the output buffer's text
  uint32_t style_ = 0;     // one bit per open attribute code, and the region bit
  uint32_t runStyle_ = 0;  // the style of the text in run_
  std::string run_;        // escaped text not yet written
  bool paragraphOpen_ = false;
  bool paragraphHasContent_ = false;
  int32_t indentTwips_ = 0;
  int32_t spacingTwips_ = 240;
  bool finished_ = false;
};

// The page's stylesheet, for the README and for restyling.
const char *HtmlStylesheet();

}  // namespace wmhost

#endif
