/*
 * Gathers a document's sink calls into one line of cells per paragraph, and wraps such a line for
 * printing. GridLines tracks the open attributes and the region and sets their look before it
 * passes characters to its ColumnLine, whose store is a GridCells. At a break the paragraph goes
 * to the handler and the store is cleared for the next. WrapParagraph works on a finished
 * paragraph alone and keeps no state between calls.
 */
#include "render/grid_lines.h"

#include <algorithm>

namespace wmhost {
namespace {

// A code outside 0 to 31 gives no bit, so it can be neither opened nor found open.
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

void GridCells::Clear() {
  paragraph_.cells.clear();
  paragraph_.looks.clear();
  paragraph_.indentChanges.clear();
  paragraph_.firstIndent = 0;
}

void GridCells::Indent(int columns) {
  const size_t spaces = static_cast<size_t>(columns);
  paragraph_.cells.assign(spaces, U' ');
  paragraph_.looks.assign(spaces, kCellFiller);
  paragraph_.firstIndent = columns;
  paragraph_.indentChanges.clear();
}

// Decodes through a fixed buffer: 600 characters go in pieces of 256, 256 and 88. looks grows by
// the same n as cells, which keeps one look per cell.
void GridCells::Append(const Charset &set, const int32_t *chars, size_t count) {
  constexpr size_t kPiece = 256;
  char32_t piece[kPiece];
  for (size_t i = 0; i < count; i += kPiece) {
    const size_t n = DecodeInto(set, chars + i, std::min(count - i, kPiece), piece);
    paragraph_.cells.append(piece, n);
    paragraph_.looks.insert(paragraph_.looks.end(), n, look_);
  }
}

void GridCells::InsertFiller(size_t at, int count) {
  const size_t n = static_cast<size_t>(std::max(count, 0));
  paragraph_.cells.insert(at, n, U' ');
  paragraph_.looks.insert(paragraph_.looks.begin() + static_cast<std::ptrdiff_t>(at), n,
                          kCellFiller);
  // A change at the insertion point moves too, so that it stays before the same character: with 3
  // fillers at cell 8, a change at 8 goes to 11 and one at 5 stays.
  for (GridParagraph::IndentChange &change : paragraph_.indentChanges) {
    if (change.cell >= at) change.cell += n;
  }
}

void GridLines::Characters(const int32_t *chars, size_t count) {
  line_.cells().SetLook(CurrentLook());
  line_.Characters(chars, count);
}

void GridLines::Special(int32_t code) {
  if (code == SO_SPECIAL_TAB) line_.Tab();
}

void GridLines::EndLine(bool pageBreak) {
  GridCells &cells = line_.cells();
  if (!line_.started()) cells.paragraph().spacingTwips = cells.spacingTwips();
  line_.EndLine();
  cells.paragraph().pageBreakAfter = pageBreak;
  // The handler sees the store itself, which Clear empties next, so it must copy what it wants to
  // keep.
  handler_(cells.paragraph());
  cells.Clear();
}

void GridLines::Break(int32_t type, int32_t, uint16_t, BreakKind kind) {
  // Finish ends a line still open, so the end of the document adds no empty paragraph.
  if (type == SO_BREAK_END_OF_DOCUMENT) return;
  EndLine(kind == BreakKind::kPage);
}

void GridLines::TabStop(const TabStopRecord &stop) { line_.TabStop(stop); }

void GridLines::Spacing(int32_t mode, int32_t twips, int32_t, int32_t) {
  if (mode == SO_SPACING_TWIPS) line_.cells().SetSpacing(twips > 0 ? twips : 240);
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
    // What wraps after an indent set behind text hangs at the new indent.
    default: line_.Property(selector, a); break;
  }
}

void GridLines::Finish() {
  if (line_.started()) EndLine(false);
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
    // The search below starts one cell past the room, so a word ending exactly at the margin stays
    // whole: "aaa bb cc" at width 6 is cut at cell 6 and gives [0, 6) and [7, 9).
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
    // Leading spaces alone do not count as text: two spaces and a word of 8 at width 6 are cut at
    // cell 6, where a cut at the space would print a blank line.
    if (textEnd == pos) cut = textEnd = pos + room;  // one long word: cut it at the margin
    pieces.push_back({pos, textEnd, start});
    pos = cut;
    while (pos < end && cells[pos] == U' ') ++pos;
    if (pos == end) break;
    // The changes lie in ascending cell order, so one pass over them serves all lines; of several
    // passed at once the last holds.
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
