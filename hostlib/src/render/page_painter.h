// Draws printed lines on pages through Cairo, in the monospaced face Pango
// finds (DejaVu Sans Mono): every character in its own column of 7.2
// points, whatever the face's own advance, so that the grid holds for
// bold, italic, raised and lowered text and for characters a fallback face
// draws.  The text goes out with its characters, so a PDF reader can
// select and search it.
#ifndef WORDMARC_HOST_RENDER_PAGE_PAINTER_H
#define WORDMARC_HOST_RENDER_PAGE_PAINTER_H

#include <cairo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/grid_lines.h"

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
  // Draws the text DrawLine has gathered: Cairo's PDF surface spends most
  // of its time on each drawing operation of a page, so runs of one face
  // and size make one operation until another face, a decoration or a
  // fallback glyph comes, across lines too, in the order they were drawn.
  // Call before the page is shown.
  void FinishPage(cairo_t *cr) { DrawPendingText(cr); }

 private:
  // Regular, bold, italic, bold italic; each at full size and at the size
  // of raised and lowered text.
  static constexpr size_t kFaces = 4;
  struct Face {
    PangoFont *font = nullptr;
    PangoFont *small = nullptr;                  // for the fallback's size
    cairo_scaled_font_t *smallScaled = nullptr;  // raised and lowered text
    // Glyph indexes, 0 where the face has none: the first 256 code points
    // in a table (kUnknownGlyph until looked up), the others in a map.
    std::array<uint32_t, 256> firstGlyphs;
    std::unordered_map<char32_t, uint32_t> glyphs;
  };
  static constexpr uint32_t kUnknownGlyph = 0xFFFFFFFFu;
  static size_t FaceOf(uint8_t look);
  uint32_t GlyphOf(Face &face, char32_t c) {
    if (c < face.firstGlyphs.size() && face.firstGlyphs[c] != kUnknownGlyph)
      return face.firstGlyphs[c];
    return LookUpGlyph(face, c);
  }
  uint32_t LookUpGlyph(Face &face, char32_t c);
  void DrawText(cairo_t *cr, const GridParagraph &paragraph, size_t begin, size_t end, double x,
                double baseline);
  void DrawFallback(cairo_t *cr, char32_t c, uint8_t look, double x, double baseline);
  void DrawPendingText(cairo_t *cr);
  void DrawDecorations(cairo_t *cr, const GridParagraph &paragraph, size_t begin, size_t end,
                       double x, double top, double baseline);

  PangoFontMap *fontMap_ = nullptr;
  PangoContext *context_ = nullptr;
  std::array<Face, kFaces> faces_;
  // Text not yet drawn, all of one face and size: pendingFont_ is twice the
  // face, plus one for the small size.
  std::vector<cairo_glyph_t> pendingGlyphs_;
  std::vector<cairo_text_cluster_t> pendingClusters_;
  std::string pendingUtf8_;
  size_t pendingFont_ = 0;
  std::string family_;
  bool ready_ = false;
};

}  // namespace wmhost

#endif
