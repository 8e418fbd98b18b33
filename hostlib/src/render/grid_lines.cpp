#include "render/grid_lines.h"

#include <algorithm>

namespace wmhost {
namespace {

uint32_t AttributeBit(int32_t code) {
  return code >= 0 && code < 32 ? 1u << static_cast<uint32_t>(code) : 0;
}

}  // namespace

uint8_t GridLines::CurrentLook() const {
  uint8_t look = 0;
  if ((attributes_ & AttributeBit(SO_ATTRIBUTE_BOLD)) != 0) look |= kCellBold;
  if ((attributes_ & AttributeBit(SO_ATTRIBUTE_UNDERLINE)) != 0) look |= kCellUnderline;
  if ((attributes_ & AttributeBit(SO_ATTRIBUTE_ITALIC)) != 0) look |= kCellItalic;
  if ((attributes_ & AttributeBit(SO_ATTRIBUTE_OUTLINED)) != 0) look |= kCellOutlined;
  if ((attributes_ & AttributeBit(SO_ATTRIBUTE_RAISED)) != 0) look |= kCellRaised;
  if ((attributes_ & AttributeBit(SO_ATTRIBUTE_LOWERED)) != 0) look |= kCellLowered;
  if (region_) look |= kCellShaded;
  return look;
}

// The line is made as the text output makes it with expandTabs: the
// same steps in the same order, so that the columns agree.
void GridLines::StartLine() {
  if (lineStarted_) return;
  lineStarted_ = true;
  line_.spacingTwips = spacingTwips_;
  Indent();
}

void GridLines::Indent() {
  const size_t spaces = static_cast<size_t>(std::max(indentColumns_, 0));
  line_.cells.assign(spaces, U' ');
  line_.looks.assign(spaces, kCellFiller);
  line_.firstIndent = static_cast<int>(spaces);
  line_.indentChanges.clear();
  if (pending_) pending_->textStart = line_.cells.size();
}

bool GridLines::LineIsBlank() const {
  return std::all_of(line_.cells.begin(), line_.cells.end(), [](char32_t c) { return c == U' '; });
}

void GridLines::Characters(const int32_t *chars, size_t count) {
  if (FirstPrintable(charset_, chars, count) == count) return;
  StartLine();
  const uint8_t look = CurrentLook();
  for (size_t i = 0; i < count; ++i) {
    const char32_t c = charset_.Decode(static_cast<uint32_t>(chars[i]));
    if (c == 0) continue;
    line_.cells.push_back(c);
    line_.looks.push_back(look);
  }
}

void GridLines::Special(int32_t code) {
  if (code == SO_SPECIAL_TAB) Tab();
}

void GridLines::Tab() {
  StartLine();
  ResolvePendingTab();
  const int column = static_cast<int>(line_.cells.size());
  const TabColumn stop = ruler_.Next(column);
  if (stop.aligned) {
    pending_ = PendingTab{stop.column, stop.alignChar, line_.cells.size()};
  } else {
    Pad(line_.cells.size(), stop.column - column);
  }
}

void GridLines::ResolvePendingTab() {
  if (!pending_) return;
  const PendingTab tab = *pending_;
  pending_.reset();
  const std::u32string_view behind = std::u32string_view(line_.cells).substr(tab.textStart);
  Pad(tab.textStart,
      AlignedTabPadding(tab.column, static_cast<int>(tab.textStart), behind, tab.alignChar));
}

void GridLines::Pad(size_t at, int spaces) {
  const size_t n = static_cast<size_t>(std::max(spaces, 0));
  line_.cells.insert(at, n, U' ');
  line_.looks.insert(line_.looks.begin() + static_cast<std::ptrdiff_t>(at), n, kCellFiller);
  for (GridParagraph::IndentChange &change : line_.indentChanges) {
    if (change.cell >= at) change.cell += n;
  }
}

void GridLines::EndLine(bool pageBreak) {
  ResolvePendingTab();
  if (!lineStarted_) line_.spacingTwips = spacingTwips_;
  line_.pageBreakAfter = pageBreak;
  handler_(line_);
  line_.cells.clear();
  line_.looks.clear();
  line_.indentChanges.clear();
  line_.firstIndent = 0;
  lineStarted_ = false;
}

void GridLines::Break(int32_t type, int32_t, uint16_t, BreakKind kind) {
  if (type == SO_BREAK_END_OF_DOCUMENT) return;
  EndLine(kind == BreakKind::kPage);
}

void GridLines::TabStop(const TabStopRecord &stop) {
  incoming_.push_back(TabColumnOf(stop, charset_));
}

void GridLines::Spacing(int32_t mode, int32_t twips, int32_t, int32_t) {
  if (mode == SO_SPACING_TWIPS) spacingTwips_ = twips > 0 ? twips : 240;
}

void GridLines::Property(int32_t selector, int32_t a, int32_t b, int32_t) {
  switch (selector) {
    case SO_PROPERTY_ATTRIBUTE:
      attributes_ =
          b != SO_ATTRIBUTE_CLOSE ? attributes_ | AttributeBit(a) : attributes_ & ~AttributeBit(a);
      break;
    case SO_PROPERTY_REGION:
      if (a == SO_REGION_BEGIN) region_ = true;
      if (a == SO_REGION_END) region_ = false;
      break;
    case SO_PROPERTY_INDENT:
      indentColumns_ = a / kTwipsPerColumn;
      if (lineStarted_ && LineIsBlank()) {
        Indent();
      } else if (lineStarted_) {
        // Text stands before it: the line keeps its start, and what wraps
        // from here on hangs at the new indent.
        line_.indentChanges.push_back({line_.cells.size(), std::max(indentColumns_, 0)});
      }
      break;
    case SO_PROPERTY_TAB_SET_BEGIN: incoming_.clear(); break;
    case SO_PROPERTY_TAB_SET_END: ruler_ = TabRuler(incoming_); break;
  }
}

void GridLines::Finish() {
  if (lineStarted_) EndLine(false);
}

std::vector<PrintedPiece> WrapParagraph(const GridParagraph &paragraph, int width) {
  std::vector<PrintedPiece> pieces;
  const std::u32string &cells = paragraph.cells;
  const size_t end = cells.size();
  width = std::max(width, 1);
  size_t pos = 0;
  int start = 0;
  size_t nextChange = 0;
  int indent = paragraph.firstIndent;
  for (;;) {
    const size_t room = static_cast<size_t>(std::max(width - start, 1));
    if (end - pos <= room) {
      pieces.push_back({pos, end, start});
      break;
    }
    // The last space within the room with text before it on this line.
    size_t cut = pos + room;
    while (cut > pos && cells[cut] != U' ') --cut;
    size_t textEnd = cut;
    while (textEnd > pos && cells[textEnd - 1] == U' ') --textEnd;
    if (textEnd == pos) cut = textEnd = pos + room;  // one long word: cut it at the margin
    pieces.push_back({pos, textEnd, start});
    pos = cut;
    while (pos < end && cells[pos] == U' ') ++pos;
    if (pos == end) break;
    while (nextChange < paragraph.indentChanges.size() &&
           paragraph.indentChanges[nextChange].cell <= pos) {
      indent = paragraph.indentChanges[nextChange++].columns;
    }
    // An indent at or past the margin leaves no room: such a line starts at the margin.
    start = indent < width ? indent : 0;
  }
  return pieces;
}

}  // namespace wmhost
