/*
 * Holds one paragraph as segments, split at its tabs, and writes it as boxes of fixed width so
 * that the text lands on the tab stops. Clear starts the first segment, Text appends to the last
 * one, and Tab works out the current column and starts the next. Write produces the boxes, while
 * WritePlain gives the same text with ordinary tab characters. Columns count one per character and
 * become CSS ch units.
 */
#include "convert/html_tab_layout.h"

#include <algorithm>

namespace wmhost {
namespace {

void OpenBox(std::string &out, int widthColumns, bool rightAligned) {
  out += rightAligned ? "<span class=\"wm-tab-box wm-tab-align\"" : "<span class=\"wm-tab-box\"";
  out += " style=\"width:" + std::to_string(widthColumns) + "ch\">";
}

}  // namespace

const char *TabLayoutStylesheet() {
  // inline-block makes the width apply to a span, and pre keeps the text in a box from wrapping.
  return ".wm-tab-box { display: inline-block; white-space: pre; }\n"
         ".wm-tab-align { text-align: right; }\n";
}

TabLayoutLine::TabLayoutLine(int startColumn) { Clear(startColumn); }

// Segments are kept for reuse and used_ says how many are live. One always is after this call,
// which Text and Tab rely on when they index used_ - 1.
void TabLayoutLine::Clear(int startColumn) {
  used_ = 0;
  size_ = 0;
  Segment &first = NextSegment();
  first.tabColumn = first.stopColumn = startColumn;
}

TabLayoutLine::Segment &TabLayoutLine::NextSegment() {
  if (used_ == segments_.size()) segments_.emplace_back();
  Segment &next = segments_[used_++];
  // A reused segment still holds an earlier paragraph's values, so every field is reset.
  next.text.Clear();
  next.tabColumn = next.stopColumn = 0;
  next.aligned = false;
  next.alignChar = 0;
  next.tabStyle = 0;
  return next;
}

void TabLayoutLine::Text(TextStyle style, std::u32string_view text) {
  segments_[used_ - 1].text.Append(style, text);
  size_ += text.size();
}

// An aligned segment's start depends on its text, so it can move until the next tab or the write.
int TabLayoutLine::StartColumn(const Segment &segment) {
  if (!segment.aligned) return segment.stopColumn;
  return segment.tabColumn + AlignedTabPadding(segment.stopColumn, segment.tabColumn,
                                               segment.text.text(), segment.alignChar);
}

// Without an aligning character, or when the text lacks it, the whole text counts as standing
// before the anchor.
size_t TabLayoutLine::AnchorOffset(const Segment &segment) {
  const size_t found =
      segment.alignChar == 0 ? std::u32string::npos : segment.text.text().find(segment.alignChar);
  return found == std::u32string::npos ? segment.text.size() : found;
}

void TabLayoutLine::Tab(const TabRuler &ruler, TextStyle style) {
  const Segment &last = segments_[used_ - 1];
  // Read before NextSegment, which may grow segments_ and add a new last segment.
  const int column = StartColumn(last) + static_cast<int>(last.text.size());
  const TabColumn stop = ruler.Next(column);
  Segment &next = NextSegment();
  next.tabColumn = column;
  next.stopColumn = stop.column;
  next.aligned = stop.aligned;
  next.alignChar = stop.alignChar;
  next.tabStyle = style;
  ++size_;
}

void TabLayoutLine::WriteText(std::string &out, const Segment &segment, size_t from, size_t to,
                              const RunWriter &writeRun) {
  const std::u32string_view text = segment.text.text();
  for (const wmh_text_run &run : segment.text.runs()) {
    // Clips each run to the range asked for, so a run across the aligning character is written in
    // two parts: a run at 0 to 4 with from = 1 gives 1 to 4.
    const size_t begin = std::max<size_t>(run.offset, from);
    const size_t end = std::min<size_t>(run.offset + run.length, to);
    if (begin < end) writeRun(out, run.style, text.substr(begin, end - begin));
  }
}

void TabLayoutLine::Write(std::string &out, const RunWriter &writeRun) const {
  for (size_t i = 0; i < used_; ++i) {
    const Segment &segment = segments_[i];
    size_t restFrom = 0;
    int restColumn = StartColumn(segment);
    if (segment.aligned) {
      // The text before the aligning character ends on the stop.
      restFrom = AnchorOffset(segment);
      // For "3.50" aligned on the point, with the tab at column 10 and a padding of 9, the text
      // starts at 19, the anchor is 20 and the box is 10ch wide.
      const int anchorColumn = restColumn + static_cast<int>(restFrom);
      OpenBox(out, anchorColumn - segment.tabColumn, true);
      WriteText(out, segment, 0, restFrom, writeRun);
      out += "</span>";
      restColumn = anchorColumn;
    }
    if (i + 1 == used_) {
      // The last piece flows on, and wraps, as any text does.
      WriteText(out, segment, restFrom, segment.text.size(), writeRun);
      break;
    }
    const Segment &next = segments_[i + 1];
    // An aligned segment opens its own box at the tab's column, so this box must stop there;
    // otherwise it runs to the next text. "ab" at column 0 before a plain stop at 10 gets 10ch.
    const int nextColumn = next.aligned ? next.tabColumn : StartColumn(next);
    OpenBox(out, nextColumn - restColumn, false);
    WriteText(out, segment, restFrom, segment.text.size(), writeRun);
    out += "\t</span>";
  }
}

void TabLayoutLine::WritePlain(std::string &out, const RunWriter &writeRun) const {
  std::u32string run;
  TextStyle runStyle = 0;
  // Joins neighbours of the same style, tabs included, into one writeRun call; a change of style
  // first writes out what has gathered.
  const auto add = [&](std::u32string_view text, TextStyle style) {
    if (!run.empty() && style != runStyle) {
      writeRun(out, runStyle, run);
      run.clear();
    }
    runStyle = style;
    run.append(text);
  };
  for (size_t i = 0; i < used_; ++i) {
    const Segment &segment = segments_[i];
    if (i > 0) add(U"\t", segment.tabStyle);
    for (const wmh_text_run &r : segment.text.runs()) add(segment.text.RunText(r), r.style);
  }
  // The last run has no change of style after it to write it out.
  if (!run.empty()) writeRun(out, runStyle, run);
}

}  // namespace wmhost
