// The document as a standalone HTML5 page: a <p> per paragraph, raised runs
// as <sup>, lowered runs as <sub>, the other attributes as classes named
// after their code (wm-a2, wm-a3, wm-a4, wm-a12), regions as wm-region,
// indents and line spacing as CSS, page breaks as <hr class="wm-page-break">.
#ifndef WORDMARC_TOOLS_HTML_SINK_H
#define WORDMARC_TOOLS_HTML_SINK_H

#include <cstdint>
#include <string>

#include "charset.h"
#include "sink.h"

namespace wmtool {

struct HtmlOptions {
  std::string title = "WordMARC document";
  const Charset *charset = &Charset::Latin1();
};

class HtmlSink : public Sink {
 public:
  explicit HtmlSink(HtmlOptions options = {});

  void EmitChar(int32_t character) override;
  void EmitSpecial(int32_t code) override;
  void EmitBreak(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override;
  void SetSpacing(int32_t mode, int32_t twips, int32_t b, int32_t c) override;
  void SetProperty(int32_t selector, int32_t a, int32_t b, int32_t c) override;
  void Finish() override;

 private:
  void Append(char32_t c);
  void OpenParagraph();
  void FlushRun();
  void CloseParagraph();

  HtmlOptions options_;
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

}  // namespace wmtool

#endif
