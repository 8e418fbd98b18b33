/*
 * Draws lines of grid cells through Cairo, with each character placed by its column and not by the
 * advance of the glyph before it. DrawLine puts decorations down at once but leaves text to
 * DrawText, which gathers glyphs into one pending batch of a single face and size. The batch goes
 * out when the face or size changes, before decorations, before a character the face lacks, and at
 * FinishPage; its positions belong to the current page, so it must not outlive it. Pango loads the
 * faces and draws what they lack, and glyph indexes are cached per face.
 */
#include "render/page_painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <vector>

namespace wmhost {
namespace {

// Only a request: Pango may load another family, and the constructor records in family_ the one it
// got.
constexpr const char *kFamily = "DejaVu Sans Mono";
// The size at which the face's advance (0.602 em) is one column.
constexpr double kFontPoints = 11.96;
// 11.96 * 0.7 = 8.372 points.
constexpr double kSmallPoints = kFontPoints * 0.7;
constexpr double kSmallWidth = 1.0;  // of a full column
// Raised and lowered text: how far its baseline moves.
constexpr double kRaise = 3.4;
constexpr double kLower = 1.8;
// The cell of a character: from the baseline up to its top and down to its
// bottom; the bottom lies at the bottom of the line.
constexpr double kCellAscent = 9.4;
// With the ascent this makes a box 12 points high, so at a pitch of 12 the shading of successive
// lines meets without a gap.
constexpr double kCellDescent = 2.6;
// The rule runs from 1.3 to 1.9 points below the baseline, which keeps it inside the 2.6 of the
// descent.
constexpr double kUnderlineOffset = 1.3;
constexpr double kRuleWidth = 0.6;
constexpr double kShade = 0.85;  // the grey of a region, as the other exports have it (D9D9D9)

// Appends one code point as one to four bytes: U+00E9 gives C3 A9, U+20AC gives E2 82 AC. The
// range is not checked here.
void AppendUtf8Char(std::string &out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool Small(uint8_t look) { return (look & (kCellRaised | kCellLowered)) != 0; }

// Cairo's y grows downwards, so raising is negative. A look with both bits counts as raised.
double BaselineShift(uint8_t look) {
  if ((look & kCellRaised) != 0) return -kRaise;
  if ((look & kCellLowered) != 0) return kLower;
  return 0;
}

// Bit 0 of face is bold and bit 1 italic, the same numbering as FaceOf. The caller frees the
// description.
PangoFontDescription *Description(size_t face, double points) {
  PangoFontDescription *description = pango_font_description_new();
  pango_font_description_set_family(description, kFamily);
  pango_font_description_set_size(description, static_cast<int>(points * PANGO_SCALE));
  pango_font_description_set_weight(description,
                                    (face & 1) != 0 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description,
                                   (face & 2) != 0 ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
  return description;
}

}  // namespace

PagePainter::PagePainter() {
  // A font map of its own: nothing shared with other renderers or threads.
  fontMap_ = pango_cairo_font_map_new();
  // ready_ stays false and family_ empty; the destructor copes with the null pointers left behind.
  if (fontMap_ == nullptr) return;
  // Sizes in points as the page counts them, not at a screen's 96 dpi.
  pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), 72);
  context_ = pango_font_map_create_context(fontMap_);
  // Outlines as designed: the glyphs stand where the grid puts them.
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  ready_ = true;
  // firstGlyphs has no initializer, so it must be filled before the first GlyphOf call reads it.
  for (Face &face : faces_) face.firstGlyphs.fill(kUnknownGlyph);
  for (size_t i = 0; i < kFaces; ++i) {
    PangoFontDescription *full = Description(i, kFontPoints);
    PangoFontDescription *small = Description(i, kSmallPoints);
    faces_[i].font = pango_font_map_load_font(fontMap_, context_, full);
    faces_[i].small = pango_font_map_load_font(fontMap_, context_, small);
    pango_font_description_free(full);
    pango_font_description_free(small);
    if (faces_[i].font == nullptr || faces_[i].small == nullptr) {
      ready_ = false;
      continue;
    }
    // Raised and lowered text keeps the column's width: its glyphs are
    // smaller in height, and only somewhat narrower, so that a reader of
    // the text sees no gap beside them.
    cairo_scaled_font_t *fullScaled =
        pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(faces_[i].font));
    cairo_matrix_t size, identity;
    // Scales the two directions apart: 11.96 * 1.0 across and 8.372 down, which a plain font size
    // could not do.
    cairo_matrix_init(&size, kFontPoints * kSmallWidth, 0, 0, kSmallPoints, 0, 0);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t *fontOptions = cairo_font_options_create();
    // The small font takes over the options of the full one, so both go without hinting. It is
    // also made from the same font face, which lets one glyph index serve both sizes.
    cairo_scaled_font_get_font_options(fullScaled, fontOptions);
    faces_[i].smallScaled = cairo_scaled_font_create(cairo_scaled_font_get_font_face(fullScaled),
                                                     &size, &identity, fontOptions);
    cairo_font_options_destroy(fontOptions);
  }
  if (ready_) {
    PangoFontDescription *loaded = pango_font_describe(faces_[0].font);
    const char *family = pango_font_description_get_family(loaded);
    family_ = family != nullptr ? family : "";
    pango_font_description_free(loaded);
  }
}

// Each pointer is tested, as loading may have stopped part way. The scaled fonts taken from Pango
// with pango_cairo_font_get_scaled_font are borrowed and so are not released here; smallScaled was
// created and is.
PagePainter::~PagePainter() {
  for (Face &face : faces_) {
    if (face.smallScaled != nullptr) cairo_scaled_font_destroy(face.smallScaled);
    if (face.font != nullptr) g_object_unref(face.font);
    if (face.small != nullptr) g_object_unref(face.small);
  }
  if (context_ != nullptr) g_object_unref(context_);
  if (fontMap_ != nullptr) g_object_unref(fontMap_);
}

// Bold gives 1, italic 2 and both 3. Raised and lowered do not count here, since they choose the
// size within a face.
size_t PagePainter::FaceOf(uint8_t look) {
  return ((look & kCellBold) != 0 ? 1 : 0) | ((look & kCellItalic) != 0 ? 2 : 0);
}

// Reached from GlyphOf for a code point below 256 that is not yet known, and for every one above.
// The map holds only the latter, so the first kind always goes on to ask Cairo.
uint32_t PagePainter::LookUpGlyph(Face &face, char32_t c) {
  const auto found = face.glyphs.find(c);
  if (found != face.glyphs.end()) return found->second;
  cairo_scaled_font_t *scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(face.font));
  std::string utf8;
  AppendUtf8Char(utf8, c);
  cairo_glyph_t *glyphs = nullptr;
  int count = 0;
  uint32_t index = 0;
  // With glyphs null Cairo allocates the array, which is freed below. A character that does not
  // come out as exactly one glyph keeps index 0 and is left to the fallback.
  if (scaled != nullptr &&
      cairo_scaled_font_text_to_glyphs(scaled, 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                       &glyphs, &count, nullptr, nullptr,
                                       nullptr) == CAIRO_STATUS_SUCCESS &&
      count == 1) {
    index = static_cast<uint32_t>(glyphs[0].index);
  }
  cairo_glyph_free(glyphs);
  // An index of 0 is stored as well, so a character the face lacks is asked for only once.
  if (c < face.firstGlyphs.size()) {
    face.firstGlyphs[c] = index;
  } else {
    face.glyphs.emplace(c, index);
  }
  return index;
}

void PagePainter::DrawLine(cairo_t *cr, const GridParagraph &paragraph, size_t begin, size_t end,
                           double x, double top, double pitch) {
  // The baseline hangs from the bottom of the line: with top 72 and pitch 12 it lies at 81.4, and
  // the cell box reaches from 72 to 84. A larger pitch adds its space above the text.
  const double baseline = top + pitch - kCellDescent;
  // Most lines have no shading, rule or frame: no state of Cairo's is
  // touched for them.
  uint8_t looks = 0;
  for (size_t i = begin; i < end; ++i) looks |= paragraph.looks[i];
  if ((looks & (kCellShaded | kCellUnderline | kCellOutlined)) != 0) {
    // Beneath the text of its line and after that of the lines before.
    DrawPendingText(cr);
    DrawDecorations(cr, paragraph, begin, end, x, top, baseline);
  }
  DrawText(cr, paragraph, begin, end, x, baseline);
}

void PagePainter::DrawDecorations(cairo_t *cr, const GridParagraph &paragraph, size_t begin,
                                  size_t end, double x, double, double baseline) {
  // Calls draw once for each unbroken run of cells that carry the bit and are not fillers. For a
  // piece beginning at cell 10 with cells 12 to 14 marked, left is x + 14.4 and width 21.6.
  const auto ranges = [&](uint8_t bit, auto &&draw) {
    size_t i = begin;
    while (i < end) {
      const auto marked = [&](size_t k) {
        return (paragraph.looks[k] & bit) != 0 && (paragraph.looks[k] & kCellFiller) == 0;
      };
      if (!marked(i)) {
        ++i;
        continue;
      }
      const size_t first = i;
      while (i < end && marked(i)) ++i;
      draw(x + static_cast<double>(first - begin) * kColumnPoints,
           static_cast<double>(i - first) * kColumnPoints);
    }
  };
  // The grey, the black and the line width set here must not leak out, since pending text is drawn
  // with whatever source the caller has set.
  cairo_save(cr);
  cairo_set_source_rgb(cr, kShade, kShade, kShade);
  // Shading goes first, or it would cover the underlines and frames.
  ranges(kCellShaded, [&](double left, double width) {
    cairo_rectangle(cr, left, baseline - kCellAscent, width, kCellAscent + kCellDescent);
    cairo_fill(cr);
  });
  cairo_set_source_rgb(cr, 0, 0, 0);
  ranges(kCellUnderline, [&](double left, double width) {
    cairo_rectangle(cr, left, baseline + kUnderlineOffset, width, kRuleWidth);
    cairo_fill(cr);
  });
  cairo_set_line_width(cr, kRuleWidth);
  ranges(kCellOutlined, [&](double left, double width) {
    // A stroke lies half on each side of its path, so the path is drawn in by half the rule to
    // keep the frame inside its cells: a single cell's path is 6.6 wide and 11.4 high.
    const double inset = kRuleWidth / 2;
    cairo_rectangle(cr, left + inset, baseline - kCellAscent + inset, width - kRuleWidth,
                    kCellAscent + kCellDescent - kRuleWidth);
    cairo_stroke(cr);
  });
  cairo_restore(cr);
}

void PagePainter::DrawText(cairo_t *cr, const GridParagraph &paragraph, size_t begin, size_t end,
                           double x, double baseline) {
  size_t i = begin;
  while (i < end) {
    // A run of one face and size, ended early by a character the face lacks.
    const uint8_t look =
        paragraph.looks[i] & (kCellBold | kCellItalic | kCellRaised | kCellLowered);
    Face &face = faces_[FaceOf(look)];
    // Bold raised text gives 2 * 1 + 1 = 3, which DrawPendingText splits again into face 1 and the
    // small size.
    const size_t font = 2 * FaceOf(look) + (Small(look) ? 1 : 0);
    // The old batch must go out before pendingFont_ changes, because DrawPendingText picks its
    // font from it.
    if (font != pendingFont_) DrawPendingText(cr);
    pendingFont_ = font;
    const double shift = BaselineShift(look);
    size_t k = i;
    for (; k < end; ++k) {
      const uint8_t kLook =
          paragraph.looks[k] & (kCellBold | kCellItalic | kCellRaised | kCellLowered);
      const char32_t c = paragraph.cells[k];
      // A space shows no ink, so one of another look does not end the run; plain words stay in one
      // batch across the fillers of a tab.
      if (kLook != look && c != U' ') break;
      const uint32_t glyph = GlyphOf(face, c);
      if (glyph == 0) break;
      // The position counts from the first cell of the piece and not from the run, so a run that
      // starts late still falls on the grid.
      double column = x + static_cast<double>(k - begin) * kColumnPoints;
      if (Small(look)) column += kColumnPoints * (1 - kSmallWidth) / 2;
      pendingGlyphs_.push_back({glyph, column, baseline + shift});
      const size_t before = pendingUtf8_.size();
      AppendUtf8Char(pendingUtf8_, c);
      // One cluster ties the character's bytes to its one glyph, {2, 1} for U+00E9. Cairo needs
      // the clusters to add up to all the bytes and glyphs, so the three stores must grow
      // together.
      pendingClusters_.push_back({static_cast<int>(pendingUtf8_.size() - before), 1});
    }
    // The first character always matches its own look, so an empty run can only mean a missing
    // glyph. Stepping over it here is what keeps the outer loop moving.
    if (k == i) {
      // The face has no glyph for it: Pango finds one that has.
      DrawPendingText(cr);
      DrawFallback(cr, paragraph.cells[k], paragraph.looks[k],
                   x + static_cast<double>(k - begin) * kColumnPoints, baseline);
      ++k;
    }
    i = k;
  }
}

// Draws the batch with the caller's current source and empties it. pendingFont_ keeps its value,
// so later text of the same font starts a new batch without a change.
void PagePainter::DrawPendingText(cairo_t *cr) {
  if (pendingGlyphs_.empty()) return;
  Face &face = faces_[pendingFont_ / 2];
  cairo_set_scaled_font(cr, pendingFont_ % 2 != 0
                                ? face.smallScaled
                                : pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(face.font)));
  cairo_show_text_glyphs(cr, pendingUtf8_.data(), static_cast<int>(pendingUtf8_.size()),
                         pendingGlyphs_.data(), static_cast<int>(pendingGlyphs_.size()),
                         pendingClusters_.data(), static_cast<int>(pendingClusters_.size()),
                         cairo_text_cluster_flags_t{});
  pendingGlyphs_.clear();
  pendingClusters_.clear();
  pendingUtf8_.clear();
}

void PagePainter::DrawFallback(cairo_t *cr, char32_t c, uint8_t look, double x, double baseline) {
  // A space needs no ink, and surrogates and values past U+10FFFF are no characters Pango could
  // draw. Their column stays blank, as DrawText moves on by one cell either way.
  if (c == U' ' || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
  // Brings the shared context in line with the transformation and target of this cr before
  // anything is laid out.
  pango_cairo_update_context(cr, context_);
  PangoLayout *layout = pango_layout_new(context_);
  PangoFontDescription *description =
      Description(FaceOf(look), Small(look) ? kSmallPoints : kFontPoints);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  std::string utf8;
  AppendUtf8Char(utf8, c);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const double width = static_cast<double>(logical.width) / PANGO_SCALE;
  // The distance from the top of the layout to its baseline, in points once divided by
  // PANGO_SCALE.
  const double ascent = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  cairo_save(cr);
  // A wide glyph is narrowed to its column, a narrow one centred in it.
  cairo_translate(cr, x, baseline + BaselineShift(look));
  // Only the width is scaled, so the height stays that of the text around it: a glyph 14.4 wide is
  // drawn at half width, while one 6 wide is moved in by 0.6.
  if (width > kColumnPoints) {
    cairo_scale(cr, kColumnPoints / width, 1);
  } else {
    cairo_translate(cr, (kColumnPoints - width) / 2, 0);
  }
  // Pango draws a layout from its top left corner, so starting at -ascent brings its baseline to y
  // = 0, which the translation has put on the line's own baseline.
  cairo_move_to(cr, 0, -ascent);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

}  // namespace wmhost
