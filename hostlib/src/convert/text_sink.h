// The document as UTF-8 plain text: a line per paragraph (a page break ends
// its line with a form feed), the indent as leading spaces, tabs as tab characters or, with
// expandTabs, as spaces up to the document's tab stops as the tab ruler places them (a stop
// aligned on a character puts that character, or the end of the text behind the tab, on the stop).
#ifndef WORDMARC_HOST_TEXT_SINK_H
#define WORDMARC_HOST_TEXT_SINK_H

#include <optional>
#include <string>
#include <vector>

#include "charset/charset.h"
#include "common/output_buffer.h"
#include "common/sink.h"
#include "common/tab_ruler.h"

namespace wmhost {

struct TextOptions {
  bool expandTabs = false;
  const Charset *charset = &Charset::Latin1();
};

class TextSink : public Sink {
 public:
  TextSink(TextOptions options, ByteOutput &out) : options_(options), out_(out) {}

  void Characters(const int32_t *chars, size_t count) override;
  void Special(int32_t code) override;
  void TabStop(const TabStopRecord &stop) override;
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override;
  void Property(int32_t selector, int32_t a, int32_t b, int32_t c) override;
  void Finish() override;
  bool Failed() const override { return out_.failed(); }

 private:
  // A tab to an aligned stop waits for the text behind it.
  struct PendingTab {
    int column;
    char32_t alignChar;
    size_t textStart;
  };

  void StartLine();
  // Puts the indent at the start of the line, in place of what it holds.
  void Indent();
  // True while the line holds nothing but spaces.
  bool LineIsBlank() const;
  void Tab();
  void ResolvePendingTab();
  // A page break ends its line with a form feed.
  void EndLine(bool pageBreak = false);
  void Pad(size_t at, int spaces);

  TextOptions options_;
  OutputBuffer out_;
  // With expandTabs the line waits in line_ for its tabs to be laid out;
  // without, it is made in the output from lineStart_ on.
  std::u32string line_;
  size_t lineStart_ = 0;
  bool lineStarted_ = false;
  int indentColumns_ = 0;
  TabRuler ruler_;
  std::vector<TabColumn> incoming_;
  std::optional<PendingTab> pending_;
};

}  // namespace wmhost

#endif
