#include "text_sink.h"

#include <algorithm>

namespace wmhost {
namespace {

constexpr int32_t kAlignedStop = 4;

}  // namespace

void TextSink::StartLine() {
  if (lineStarted_) return;
  lineStarted_ = true;
  line_.assign(static_cast<size_t>(std::max(indentColumns_, 0)), U' ');
}

void TextSink::Characters(const int32_t *chars, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const char32_t c = options_.charset->Decode(static_cast<uint32_t>(chars[i]));
    if (c == 0) continue;  // control characters, 0xFFFF and bytes the set leaves out
    StartLine();
    line_.push_back(c);
  }
}

void TextSink::Special(int32_t code) {
  if (code == SO_SPECIAL_TAB) Tab();
}

void TextSink::Tab() {
  StartLine();
  if (!options_.expandTabs) {
    line_.push_back(U'\t');
    return;
  }
  ResolvePendingTab();
  const int column = static_cast<int>(line_.size());
  for (const Stop &stop : stops_) {
    if (stop.column <= column) continue;
    if (!stop.aligned) {
      Pad(line_.size(), stop.column - column);
    } else {
      pending_ = PendingTab{stop.column, stop.alignChar, line_.size()};
    }
    return;
  }
  Pad(line_.size(), kDefaultTabColumns - column % kDefaultTabColumns);
}

void TextSink::ResolvePendingTab() {
  if (!pending_) return;
  const PendingTab tab = *pending_;
  pending_.reset();
  // The aligning character goes on the stop; without one, the text ends there.
  const size_t found =
      tab.alignChar == 0 ? std::u32string::npos : line_.find(tab.alignChar, tab.textStart);
  const size_t anchor = found == std::u32string::npos ? line_.size() : found;
  const int spaces = tab.column - static_cast<int>(anchor);
  Pad(tab.textStart, std::max(spaces, 1));
}

void TextSink::Pad(size_t at, int spaces) { line_.insert(at, static_cast<size_t>(spaces), U' '); }

void TextSink::EndLine(bool pageBreak) {
  ResolvePendingTab();
  std::string &out = out_.text();
  for (char32_t c : line_) AppendUtf8(out, c);
  if (pageBreak) out.push_back('\f');
  out.push_back('\n');
  line_.clear();
  lineStarted_ = false;
  out_.Made();
}

void TextSink::Break(int32_t type, int32_t, uint16_t, BreakKind kind) {
  if (type == SO_BREAK_END_OF_DOCUMENT) return;
  EndLine(kind == BreakKind::kPage);
}

void TextSink::TabStop(const TabStopRecord &stop) {
  const bool aligned = stop.kind == kAlignedStop;
  const char32_t alignChar =
      aligned ? options_.charset->Decode(static_cast<uint32_t>(stop.alignChar)) : char32_t{0};
  incoming_.push_back({stop.tabPosition / kTwipsPerColumn, aligned, alignChar});
}

void TextSink::Property(int32_t selector, int32_t a, int32_t, int32_t) {
  switch (selector) {
    case SO_PROPERTY_INDENT:
      indentColumns_ = a / kTwipsPerColumn;
      // An indent that arrives before any text of the line applies to it.
      if (lineStarted_ &&
          std::all_of(line_.begin(), line_.end(), [](char32_t c) { return c == U' '; })) {
        line_.assign(static_cast<size_t>(std::max(indentColumns_, 0)), U' ');
      }
      break;
    case SO_PROPERTY_TAB_SET_BEGIN: incoming_.clear(); break;
    case SO_PROPERTY_TAB_SET_END:
      stops_ = incoming_;
      std::sort(stops_.begin(), stops_.end(),
                [](const Stop &x, const Stop &y) { return x.column < y.column; });
      break;
  }
}

void TextSink::Finish() {
  if (lineStarted_) EndLine();
  out_.Flush();
}

}  // namespace wmhost
