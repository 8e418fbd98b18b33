// A document as the lines of its paragraphs on the monospaced grid: each
// paragraph one line of cells with the columns `text --expand-tabs` gives
// it (the same tab ruler, the same indent and tab rules), each cell with
// the looks of its character, and where the indent changed on the way, so
// that a layout can wrap the line and hang its continuation lines.
#ifndef WORDMARC_HOST_RENDER_GRID_LINES_H
#define WORDMARC_HOST_RENDER_GRID_LINES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "charset/charset.h"
#include "common/column_line.h"
#include "common/sink.h"

namespace wmhost {

// The looks of a cell, one bit each.
enum CellLook : uint8_t {
  kCellBold = 1u << 0,
  kCellUnderline = 1u << 1,
  kCellItalic = 1u << 2,
  kCellOutlined = 1u << 3,  // the framed character
  kCellRaised = 1u << 4,
  kCellLowered = 1u << 5,
  kCellShaded = 1u << 6,  // inside a region
  // A space a tab or the indent put there: it carries no underline,
  // frame or shading.
  kCellFiller = 1u << 7,
};

struct GridParagraph {
  std::u32string cells;        // one code point a column
  std::vector<uint8_t> looks;  // CellLook bits, one per cell
  int firstIndent = 0;         // columns of the line's own indent
  // Indents set after the line began, at the cell they came before.
  struct IndentChange {
    size_t cell;
    int columns;
  };
  std::vector<IndentChange> indentChanges;
  int32_t spacingTwips = 240;  // in effect at the paragraph's first cell
  bool pageBreakAfter = false;
};

// The store of ColumnLine (common/column_line.h) that makes a GridParagraph:
// each cell with its look, fillers apart, and the indent changes moved on
// with the cells a filler pushes along.
class GridCells {
 public:
  GridParagraph &paragraph() { return paragraph_; }
  // The look of the characters that come next.
  void SetLook(uint8_t look) { look_ = look; }
  // The line spacing a line that begins now takes.
  void SetSpacing(int32_t twips) { spacingTwips_ = twips; }
  int32_t spacingTwips() const { return spacingTwips_; }
  void Clear();

  void Begin() { paragraph_.spacingTwips = spacingTwips_; }
  void Indent(int columns);
  void Append(const Charset &set, const int32_t *chars, size_t count);
  size_t End() const { return paragraph_.cells.size(); }
  int Column() const { return static_cast<int>(paragraph_.cells.size()); }
  void InsertFiller(size_t at, int count);
  size_t Find(size_t from, char32_t c) const { return paragraph_.cells.find(c, from); }
  int ColumnsBetween(size_t from, size_t to) const { return static_cast<int>(to - from); }
  void IndentChanged(int columns) { paragraph_.indentChanges.push_back({End(), columns}); }

 private:
  GridParagraph paragraph_;
  uint8_t look_ = 0;
  int32_t spacingTwips_ = 240;
};

class GridLines : public Sink {
 public:
  using LineHandler = std::function<void(const GridParagraph &)>;
  GridLines(const Charset &charset, LineHandler handler)
      : line_(charset), handler_(std::move(handler)) {}

  void Characters(const int32_t *chars, size_t count) override;
  void Special(int32_t code) override;
  void TabStop(const TabStopRecord &stop) override;
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override;
  void Spacing(int32_t mode, int32_t twips, int32_t b, int32_t c) override;
  void Property(int32_t selector, int32_t a, int32_t b, int32_t c) override;
  void Finish() override;

 private:
  void EndLine(bool pageBreak);
  uint8_t CurrentLook() const;

  // Laid out as the text output lays out its lines with expandTabs.
  ColumnLine<GridCells> line_;
  LineHandler handler_;
  uint32_t attributes_ = 0;  // one bit per open attribute code
  bool region_ = false;
};

// A paragraph's printed lines: it wraps at the last space that leaves a
// line of at most width columns (or at width columns when there is none);
// the spaces at a wrap are dropped, and each continuation line starts at
// the indent in force where it begins, which after a tab makes a hanging
// indent.  Every piece is [begin, end) of the paragraph's cells, printed
// from column startColumn.
struct PrintedPiece {
  size_t begin = 0;
  size_t end = 0;
  int startColumn = 0;
};
std::vector<PrintedPiece> WrapParagraph(const GridParagraph &paragraph, int width);

}  // namespace wmhost

#endif
