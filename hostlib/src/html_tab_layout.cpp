/*
 * Lays out a line with tabs as inline boxes whose widths are given in ch, counting one column per
 * character. Text adds to the last segment; Tab starts a new one at the stop the ruler finds after
 * the column reached so far. Write and WritePlain only read the finished segments, as boxes or as
 * text with plain tabs. Where an aligned segment starts is worked out on demand, because it
 * depends on text that may still be added.
 */
#include "html_tab_layout.h"

namespace wmhost {
namespace {

void OpenBox(std::string &out, int widthColumns, bool rightAligned) {
  out += rightAligned ? "<span class=\"wm-tab-box wm-tab-align\"" : "<span class=\"wm-tab-box\"";
  out += " style=\"width:" + std::to_string(widthColumns) + "ch\">";
}

}  // namespace

const char *TabLayoutStylesheet() {
  return ".wm-tab-box { display: inline-block; white-space: pre; }\n"
         ".wm-tab-align { text-align: right; }\n";
}

TabLayoutLine::TabLayoutLine(int startColumn) {
  Segment first;
  first.tabColumn = first.stopColumn = startColumn;
  segments_.push_back(std::move(first));
}

void TabLayoutLine::Text(uint32_t style, std::u32string_view text) {
  Segment &last = segments_.back();
  last.text.append(text);
  // One style is stored per character, so styles and text keep the same length and can be indexed
  // together.
  last.styles.insert(last.styles.end(), text.size(), style);
  size_ += text.size();
}

int TabLayoutLine::StartColumn(const Segment &segment) {
  if (!segment.aligned) return segment.stopColumn;
  return segment.tabColumn +
         AlignedTabPadding(segment.stopColumn, segment.tabColumn, segment.text, segment.alignChar);
}

// With '.' as the aligning character "12.50" gives 2. If the character is 0 or not in the text,
// the whole text counts as standing before it.
size_t TabLayoutLine::AnchorOffset(const Segment &segment) {
  const size_t found =
      segment.alignChar == 0 ? std::u32string::npos : segment.text.find(segment.alignChar);
  return found == std::u32string::npos ? segment.text.size() : found;
}

void TabLayoutLine::Tab(const TabRuler &ruler, uint32_t style) {
  const Segment &last = segments_.back();
  const int column = StartColumn(last) + static_cast<int>(last.text.size());
  const TabColumn stop = ruler.Next(column);
  Segment next;
  next.tabColumn = column;
  next.stopColumn = stop.column;
  next.aligned = stop.aligned;
  next.alignChar = stop.alignChar;
  next.tabStyle = style;
  segments_.push_back(std::move(next));
  // The tab itself counts as one character.
  ++size_;
}

void TabLayoutLine::WriteText(std::string &out, const Segment &segment, size_t from, size_t to,
                              const RunWriter &writeRun) {
  while (from < to) {
    // Styles 0, 0, 4 make two calls of writeRun, one for two characters and one for the third.
    size_t end = from + 1;
    while (end < to && segment.styles[end] == segment.styles[from]) ++end;
    writeRun(out, segment.styles[from], std::u32string_view(segment.text).substr(from, end - from));
    from = end;
  }
}

void TabLayoutLine::Write(std::string &out, const RunWriter &writeRun) const {
  for (size_t i = 0; i < segments_.size(); ++i) {
    const Segment &segment = segments_[i];
    size_t restFrom = 0;
    int restColumn = StartColumn(segment);
    if (segment.aligned) {
      // The text before the aligning character ends on the stop.
      restFrom = AnchorOffset(segment);
      // With the tab at column 10, the text starting at 17 and an offset of 2, the anchor is
      // column 19 and the box 9 columns wide.
      const int anchorColumn = restColumn + static_cast<int>(restFrom);
      OpenBox(out, anchorColumn - segment.tabColumn, true);
      WriteText(out, segment, 0, restFrom, writeRun);
      out += "</span>";
      restColumn = anchorColumn;
    }
    if (i + 1 == segments_.size()) {
      // The last piece flows on, and wraps, as any text does.
      WriteText(out, segment, restFrom, segment.text.size(), writeRun);
      break;
    }
    const Segment &next = segments_[i + 1];
    // An aligned piece opens its own box at its tab column, so this box ends there. A plain piece
    // starts at its stop, and this box has to fill the gap up to it.
    const int nextColumn = next.aligned ? next.tabColumn : StartColumn(next);
    OpenBox(out, nextColumn - restColumn, false);
    WriteText(out, segment, restFrom, segment.text.size(), writeRun);
    out += "\t</span>";
  }
}

void TabLayoutLine::WritePlain(std::string &out, const RunWriter &writeRun) const {
  std::u32string run;
  uint32_t runStyle = 0;
  const auto add = [&](char32_t c, uint32_t style) {
    if (!run.empty() && style != runStyle) {
      writeRun(out, runStyle, run);
      run.clear();
    }
    runStyle = style;
    run.push_back(c);
  };
  for (size_t i = 0; i < segments_.size(); ++i) {
    const Segment &segment = segments_[i];
    // A tab joins the run around it when the styles agree, and splits it otherwise.
    if (i > 0) add(U'\t', segment.tabStyle);
    for (size_t j = 0; j < segment.text.size(); ++j) add(segment.text[j], segment.styles[j]);
  }
  if (!run.empty()) writeRun(out, runStyle, run);
}

}  // namespace wmhost
