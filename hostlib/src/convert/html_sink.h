// The document as a standalone HTML5 page: a <p> per paragraph, raised runs
// as <sup>, lowered runs as <sub>, the other attributes as classes named
// after their code (wm-a2, wm-a3, wm-a4, wm-a12), regions as wm-region,
// indents and line spacing as CSS, page breaks as <hr class="wm-page-break">.
// A paragraph in which a tab goes to a stop of the document's tab set is laid
// out on those stops as the text output lines it up with --expand-tabs
// (html_tab_layout.h); elsewhere tabs stay tab characters, at every eighth
// column.  A paragraph is held until it ends, or until kMaxHeldCharacters,
// from where on it is written as it comes, without the layout.
#ifndef WORDMARC_HOST_HTML_SINK_H
#define WORDMARC_HOST_HTML_SINK_H

#include <cstdint>
#include <string>
#include <vector>

#include "charset/charset.h"
#include "common/output_buffer.h"
#include "common/paragraph.h"
#include "convert/html_tab_layout.h"

namespace wmhost {

struct HtmlOptions {
  std::string title = "WordMARC document";
  const Charset *charset = &Charset::Latin1();
};

class HtmlSink : public FormatTrackingSink {
 public:
  static constexpr size_t kMaxHeldCharacters = size_t{1} << 16;

  HtmlSink(HtmlOptions options, ByteOutput &out);

  void Characters(const int32_t *chars, size_t count) override;
  void Special(int32_t code) override;
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override;
  void Finish() override;
  bool Failed() const override { return output_.failed(); }

 private:
  void TabSetEnded(const std::vector<TabStopRecord> &stops) override;
  // Opens the paragraph with the indent and spacing in effect.
  void OpenParagraph();
  // Writes the paragraph's text held so far.
  void WriteHeld();
  // A paragraph of kMaxHeldCharacters is written; the rest of it as it comes.
  void WriteIfTooLong();
  void CloseParagraph();

  HtmlOptions options_;
  OutputBuffer output_;
  std::string &out_;  // the output buffer's text
  TabRuler ruler_;
  TabLayoutLine held_;        // the paragraph's text not yet written
  bool laidOut_ = false;      // a tab of the paragraph went to a stop of a tab set
  bool heldTooLong_ = false;  // the rest of the paragraph goes without the layout
  bool paragraphOpen_ = false;
  bool paragraphHasContent_ = false;
  bool finished_ = false;
};

// The page's stylesheet, for the README and for restyling; it holds the tab
// layout's rules.
const char *HtmlStylesheet();

}  // namespace wmhost

#endif
