#include "pull/paragraph_sink.h"

#include <algorithm>

namespace wmhost {

void ParagraphSink::Start() {
  if (started_) return;
  started_ = true;
  current_.format.indentTwips = indentTwips();
  current_.format.spacingTwips = spacingTwips();
}

void ParagraphSink::Characters(const int32_t *chars, size_t count) {
  // Up to the first character with a printable form nothing changes; as
  // text, control characters, 0xFFFF and bytes the set leaves out are none.
  const size_t first = FirstPrintable(charset_, chars, count);
  if (first == count) return;
  Start();
  current_.text.AppendWith(style(), [&](std::string &text) {
    AppendReady(text, charset_.Utf8Table(), chars + first, count - first);
  });
}

void ParagraphSink::Special(int32_t code) {
  if (code != SO_SPECIAL_TAB) return;
  Start();
  current_.text.Append(style(), '\t');
}

void ParagraphSink::TabSetEnded(const std::vector<TabStopRecord> &stops) {
  stops_.clear();
  for (const TabStopRecord &stop : stops) {
    const bool aligned = stop.kind == SO_TAB_ALIGNED;
    stops_.push_back(
        {stop.kind, stop.tabPosition, aligned ? stop.alignChar : 0,
         aligned ? static_cast<uint32_t>(charset_.Decode(static_cast<uint32_t>(stop.alignChar)))
                 : 0u,
         stop.leaderChar});
  }
  std::stable_sort(stops_.begin(), stops_.end(), [](const wmh_tab_stop &x, const wmh_tab_stop &y) {
    return x.position < y.position;
  });
}

void ParagraphSink::IndentSet(int32_t twips) {
  // As text: an indent that arrives before any text but spaces applies to
  // the paragraph, and the spaces give way to it.
  const std::string &text = current_.text.text();
  if (started_ && std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; })) {
    current_.format.indentTwips = twips;
    current_.text.Clear();
  }
}

void ParagraphSink::End(int32_t kind) {
  Start();
  current_.index = next_++;
  current_.end = kind;
  current_.format.tabStops = stops_;
  done_.push_back(std::move(current_));
  current_ = PulledParagraph{};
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
