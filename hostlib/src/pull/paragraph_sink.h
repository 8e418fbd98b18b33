// Gathers the module's calls into paragraphs: the text of each in UTF-8
// with its runs of one style, its indent, spacing and tab stops, and what
// ended it.  A paragraph is what `wordmarc text` prints as one line.
#ifndef WORDMARC_HOST_PARAGRAPH_SINK_H
#define WORDMARC_HOST_PARAGRAPH_SINK_H

#include <deque>
#include <string>
#include <vector>

#include "charset/charset.h"
#include "driver/sink.h"
#include "wordmarc_host.h"

namespace wmhost {

struct Paragraph {
  int64_t index = 0;
  std::string text;
  std::vector<wmh_text_run> runs;
  std::vector<wmh_tab_stop> tabStops;
  int32_t indent = 0;
  int32_t spacing = 0;
  int end = WMH_BREAK_PARAGRAPH;
  bool pageBreak = false;
};

class ParagraphSink : public Sink {
 public:
  explicit ParagraphSink(const Charset &charset) : charset_(charset) {}

  void Characters(const int32_t *chars, size_t count) override;
  void Special(int32_t code) override;
  void TabStop(const TabStopRecord &stop) override;
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override;
  void Spacing(int32_t mode, int32_t twips, int32_t b, int32_t c) override;
  void Property(int32_t selector, int32_t a, int32_t b, int32_t c) override;
  void Finish() override;

  // The paragraphs ended and not yet taken.
  std::deque<Paragraph> &done() { return done_; }

 private:
  void Start();
  // A run of the current style to append to, opened when the style changed.
  void OpenRun();
  void End(int kind);

  const Charset &charset_;
  std::deque<Paragraph> done_;
  Paragraph current_;
  bool started_ = false;
  int64_t next_ = 0;
  uint32_t style_ = 0;
  int32_t indent_ = 0;
  int32_t spacing_ = 240;
  std::vector<wmh_tab_stop> stops_, incoming_;
};

}  // namespace wmhost

#endif
