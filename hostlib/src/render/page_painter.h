// Draws printed lines on pages through Cairo, in the monospaced face Pango
// finds (DejaVu Sans Mono): every character in its own column of 7.2
// points, whatever the face's own advance, so that the grid holds for
// bold, italic, raised and lowered text and for characters a fallback face
// draws.  The text goes out with its characters, so a PDF reader can
// select and search it.
#ifndef WORDMARC_HOST_RENDER_PAGE_PAINTER_H
#define WORDMARC_HOST_RENDER_PAGE_PAINTER_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "render/grid_lines.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoFont PangoFont;

namespace wmhost {

// One column of the grid: 144 twips.
inline constexpr double kColumnPoints = 7.2;

class PagePainter {
 public:
  PagePainter();
  ~PagePainter();
  PagePainter(const PagePainter &) = delete;
  PagePainter &operator=(const PagePainter &) = delete;

  // False when no face could be loaded.
  bool ready() const { return ready_; }
  // The family of the face the text is drawn in.
  const std::string &family() const { return family_; }

  // Draws cells [begin, end) of the paragraph with the first at x points
  // from the page's left edge, on the line whose top is at top and which is
  // pitch points high.
  void DrawLine(cairo_t *cr, const GridParagraph &paragraph, size_t begin, size_t end, double x,
                double top, double pitch);

 private:
  // Regular, bold, italic, bold italic; each at full size and at the size
  // of raised and lowered text.
  static constexpr size_t kFaces = 4;
  struct Face {
    PangoFont *font = nullptr;
    PangoFont *small = nullptr;                     // for the fallback's size
    cairo_scaled_font_t *smallScaled = nullptr;     // raised and lowered text
    std::unordered_map<char32_t, uint32_t> glyphs;  // 0: the face has none
  };
  static size_t FaceOf(uint8_t look);
  uint32_t GlyphOf(Face &face, char32_t c);
  void DrawText(cairo_t *cr, const GridParagraph &paragraph, size_t begin, size_t end, double x,
                double baseline);
  void DrawFallback(cairo_t *cr, char32_t c, uint8_t look, double x, double baseline);
  void DrawDecorations(cairo_t *cr, const GridParagraph &paragraph, size_t begin, size_t end,
                       double x, double top, double baseline);

  PangoFontMap *fontMap_ = nullptr;
  PangoContext *context_ = nullptr;
  std::array<Face, kFaces> faces_;
  std::string family_;
  bool ready_ = false;
};

}  // namespace wmhost

#endif
