// A document as the lines of its paragraphs on the monospaced grid: each
// paragraph one line of cells with the columns `text --expand-tabs` gives
// it (the same tab ruler, the same indent and tab rules), each cell with
// the looks of its character, and where the indent changed on the way, so
// that a layout can wrap the line and hang its continuation lines.
#ifndef WORDMARC_HOST_RENDER_GRID_LINES_H
#define WORDMARC_HOST_RENDER_GRID_LINES_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "charset/charset.h"
#include "common/sink.h"
#include "common/tab_ruler.h"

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

class GridLines : public Sink {
 public:
  using LineHandler = std::function<void(const GridParagraph &)>;
  GridLines(const Charset &charset, LineHandler handler)
      : charset_(charset), handler_(std::move(handler)) {}

  void Characters(const int32_t *chars, size_t count) override;
  void Special(int32_t code) override;
  void TabStop(const TabStopRecord &stop) override;
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override;
  void Spacing(int32_t mode, int32_t twips, int32_t b, int32_t c) override;
  void Property(int32_t selector, int32_t a, int32_t b, int32_t c) override;
  void Finish() override;

 private:
  struct PendingTab {
    int column;
    char32_t alignChar;
    size_t textStart;
  };
  void StartLine();
  void Indent();
  bool LineIsBlank() const;
  void Tab();
  void ResolvePendingTab();
  void EndLine(bool pageBreak);
  void Pad(size_t at, int spaces);
  uint8_t CurrentLook() const;

  const Charset &charset_;
  LineHandler handler_;
  GridParagraph line_;
  bool lineStarted_ = false;
  int indentColumns_ = 0;
  int32_t spacingTwips_ = 240;
  uint32_t attributes_ = 0;  // one bit per open attribute code
  bool region_ = false;
  TabRuler ruler_;
  std::vector<TabColumn> incoming_;
  std::optional<PendingTab> pending_;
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
