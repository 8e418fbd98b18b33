// Gathers the module's calls into paragraphs for the pull interface: the
// text of each in UTF-8 with its runs of one style, its indent, spacing and
// tab stops, and what ended it.  A paragraph is what `wordmarc text` prints
// as one line.
#ifndef WORDMARC_HOST_PARAGRAPH_SINK_H
#define WORDMARC_HOST_PARAGRAPH_SINK_H

#include <deque>
#include <vector>

#include "charset/charset.h"
#include "common/paragraph.h"
#include "wordmarc_host.h"

namespace wmhost {

// A paragraph as wmh_paragraph hands it out: the spacing as the module
// reported it, every stop of the tab set in effect at its end.
struct PulledParagraph : Paragraph<char, wmh_tab_stop> {
  int64_t index = 0;
};

class ParagraphSink : public FormatTrackingSink {
 public:
  explicit ParagraphSink(const Charset &charset) : charset_(charset) {}

  void Characters(const int32_t *chars, size_t count) override;
  void Special(int32_t code) override;
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override;
  void Finish() override;

  // The paragraphs ended and not yet taken.
  std::deque<PulledParagraph> &done() { return done_; }

 private:
  void TabSetEnded(const std::vector<TabStopRecord> &stops) override;
  void IndentSet(int32_t twips) override;
  // The paragraph's format is that in effect at its first text.
  void Start();
  void End(int32_t kind);

  const Charset &charset_;
  std::deque<PulledParagraph> done_;
  PulledParagraph current_;
  bool started_ = false;
  int64_t next_ = 0;
  std::vector<wmh_tab_stop> stops_;
};

}  // namespace wmhost

#endif
