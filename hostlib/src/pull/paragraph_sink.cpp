#include "pull/paragraph_sink.h"

#include <algorithm>

#include "common/style.h"

namespace wmhost {
void ParagraphSink::Start() {
  if (started_) return;
  started_ = true;
  current_.indent = indent_;
  current_.spacing = spacing_;
}

void ParagraphSink::OpenRun() {
  Start();
  std::vector<wmh_text_run> &runs = current_.runs;
  if (runs.empty() || runs.back().style != style_) {
    runs.push_back({static_cast<uint32_t>(current_.text.size()), 0, style_});
  }
}

void ParagraphSink::Characters(const int32_t *chars, size_t count) {
  // Up to the first character with a printable form nothing changes; as
  // text, control characters, 0xFFFF and bytes the set leaves out are none.
  const size_t first = FirstPrintable(charset_, chars, count);
  if (first == count) return;
  OpenRun();
  std::string &text = current_.text;
  const size_t before = text.size();
  AppendReady(text, charset_.Utf8Table(), chars + first, count - first);
  current_.runs.back().length += static_cast<uint32_t>(text.size() - before);
}

void ParagraphSink::Special(int32_t code) {
  if (code != SO_SPECIAL_TAB) return;
  OpenRun();
  current_.text.push_back('\t');
  current_.runs.back().length += 1;
}

void ParagraphSink::TabStop(const TabStopRecord &stop) {
  const bool aligned = stop.kind == SO_TAB_ALIGNED;
  incoming_.push_back(
      {stop.kind, stop.tabPosition, aligned ? stop.alignChar : 0,
       aligned ? static_cast<uint32_t>(charset_.Decode(static_cast<uint32_t>(stop.alignChar))) : 0u,
       stop.leaderChar});
}

void ParagraphSink::Spacing(int32_t, int32_t twips, int32_t, int32_t) { spacing_ = twips; }

void ParagraphSink::Property(int32_t selector, int32_t a, int32_t b, int32_t) {
  style_ = StyleAfter(style_, selector, a, b);
  switch (selector) {
    case SO_PROPERTY_INDENT:
      indent_ = a;
      // As text: an indent that arrives before any text but spaces applies
      // to the paragraph, and the spaces give way to it.
      if (started_ && std::all_of(current_.text.begin(), current_.text.end(),
                                  [](char c) { return c == ' '; })) {
        current_.indent = a;
        current_.text.clear();
        current_.runs.clear();
      }
      break;
    case SO_PROPERTY_TAB_SET_BEGIN: incoming_.clear(); break;
    case SO_PROPERTY_TAB_SET_END:
      stops_ = incoming_;
      std::stable_sort(
          stops_.begin(), stops_.end(),
          [](const wmh_tab_stop &x, const wmh_tab_stop &y) { return x.position < y.position; });
      break;
  }
}

void ParagraphSink::End(int kind) {
  if (!started_) {
    current_.indent = indent_;
    current_.spacing = spacing_;
  }
  current_.index = next_++;
  current_.end = kind;
  current_.pageBreak = kind == WMH_BREAK_PAGE;
  current_.tabStops = stops_;
  done_.push_back(std::move(current_));
  current_ = Paragraph{};
  started_ = false;
}

void ParagraphSink::Break(int32_t type, int32_t, uint16_t, BreakKind kind) {
  if (type == SO_BREAK_END_OF_DOCUMENT) return;
  End(kind == BreakKind::kPage      ? WMH_BREAK_PAGE
      : kind == BreakKind::kUnknown ? WMH_BREAK_UNKNOWN
                                    : WMH_BREAK_PARAGRAPH);
}

void ParagraphSink::Finish() {
  if (started_) End(WMH_BREAK_END_OF_DOCUMENT);
}

}  // namespace wmhost
