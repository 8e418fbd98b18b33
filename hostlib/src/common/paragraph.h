// One model of a paragraph for every output that gathers the module's calls
// into paragraphs (the pull interface, the HTML page, the exporters): its
// text in runs of one style, the format it is laid out with (indent, line
// spacing, tab stops), and what ended it.  FormatTrackingSink follows the
// calls that set the format, so that each output only decides what a
// paragraph's text and ends are.
#ifndef WORDMARC_HOST_PARAGRAPH_H
#define WORDMARC_HOST_PARAGRAPH_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/sink.h"
#include "common/style.h"
#include "common/units.h"
#include "wordmarc_host.h"

namespace wmhost {

// Text in stretches of one style: Char is char for UTF-8, run offsets and
// lengths then counting bytes, or char32_t for code points.
template <typename Char>
class StyledText {
 public:
  using String = std::basic_string<Char>;
  using View = std::basic_string_view<Char>;

  void Append(TextStyle style, View text) {
    AppendWith(style, [text](String &to) { to.append(text); });
  }
  void Append(TextStyle style, Char c) {
    AppendWith(style, [c](String &to) { to.push_back(c); });
  }
  // append adds to the text what is to be in style.
  template <typename AppendFn>
  void AppendWith(TextStyle style, AppendFn append) {
    const size_t before = text_.size();
    append(text_);
    if (text_.size() == before) return;
    if (runs_.empty() || runs_.back().style != style) {
      runs_.push_back({static_cast<uint32_t>(before), 0, style});
    }
    runs_.back().length += static_cast<uint32_t>(text_.size() - before);
  }
  void Clear() {
    text_.clear();
    runs_.clear();
  }

  const String &text() const { return text_; }
  const std::vector<wmh_text_run> &runs() const { return runs_; }
  View RunText(const wmh_text_run &run) const { return View(text_).substr(run.offset, run.length); }
  size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }

 private:
  String text_;
  std::vector<wmh_text_run> runs_;  // in order, each in another style than the one before
};

// How a paragraph is laid out; TabStop is the form an output keeps its stops in.
template <typename TabStop>
struct ParagraphFormat {
  int32_t indentTwips = 0;
  int32_t spacingTwips = kSingleSpacingTwips;
  std::vector<TabStop> tabStops;  // by position

  bool operator==(const ParagraphFormat &) const = default;
};

template <typename Char, typename TabStop>
struct Paragraph {
  ParagraphFormat<TabStop> format;
  StyledText<Char> text;
  int32_t end = WMH_BREAK_PARAGRAPH;  // WMH_BREAK_*: what ended it
};

// The calls that set the format, followed: the style of the text, the
// indent, the line spacing and the tab set in effect.  A tab set takes
// effect at its end (TabSetEnded); stops the module gives outside a set
// join the next set's end.
class FormatTrackingSink : public Sink {
 public:
  void TabStop(const TabStopRecord &stop) override { incomingStops_.push_back(stop); }
  void Spacing(int32_t /*mode*/, int32_t twips, int32_t, int32_t) override {
    spacingTwips_ = twips;
  }
  void Property(int32_t selector, int32_t a, int32_t b, int32_t) override {
    style_ = StyleAfter(style_, selector, a, b);
    switch (selector) {
      case SO_PROPERTY_INDENT:
        indentTwips_ = a;
        IndentSet(a);
        break;
      case SO_PROPERTY_TAB_SET_BEGIN: incomingStops_.clear(); break;
      case SO_PROPERTY_TAB_SET_END: TabSetEnded(incomingStops_); break;
    }
  }

 protected:
  TextStyle style() const { return style_; }
  int32_t indentTwips() const { return indentTwips_; }
  // As the module last reported it.
  int32_t spacingTwips() const { return spacingTwips_; }

  // stops in the order the set gives them.
  virtual void TabSetEnded(const std::vector<TabStopRecord> &stops) = 0;
  virtual void IndentSet(int32_t /*twips*/) {}

 private:
  TextStyle style_ = 0;
  int32_t indentTwips_ = 0;
  int32_t spacingTwips_ = kSingleSpacingTwips;
  std::vector<TabStopRecord> incomingStops_;
};

}  // namespace wmhost

#endif
