// The page and the face both exporters give a document.  The module's unit
// of width is a column of 144 twips, one character of a 12-point monospace
// face, so that is the face; the line is as long as the document's margins
// make it, on an A4 page (wider when the line needs it) with 2 cm around the
// text, the left margin's column adding to the page's left margin.
#ifndef WORDMARC_HOST_EXPORT_PAGE_SETUP_H
#define WORDMARC_HOST_EXPORT_PAGE_SETUP_H

#include <algorithm>
#include <cstdint>

#include "common/tab_ruler.h"
#include "driver/document_margins.h"

namespace wmhost {

inline constexpr const char *kFontName = "Liberation Mono";
inline constexpr int kFontSizePoints = 12;
inline constexpr int32_t kPageWidthTwips = 11906;   // A4, 210 mm
inline constexpr int32_t kPageHeightTwips = 16838;  // 297 mm
inline constexpr int32_t kPageMarginTwips = 1134;   // 2 cm
// The face's advance is 1229/2048 of its size, a hair over 144 twips at 12
// points: 64 characters need 5 twips more than 64 columns.  The line gets a
// point more, less than a column, so that a full line does not wrap.
inline constexpr int32_t kLineSlackTwips = 20;
// Raised and lowered text in a 7-point face, 3 points of letter spacing
// making each character one column wide all the same.
inline constexpr int kRaisedFontHalfPoints = 14;
inline constexpr int32_t kRaisedLetterSpacingTwips = 60;
// The text output's tabs past the last stop: every eighth column.
inline constexpr int32_t kDefaultTabTwips = kDefaultTabColumns * kTwipsPerColumn;
// The fill of a region's shaded run (RGB, hex): the grey the HTML page uses.
inline constexpr const char *kShadingColor = "D9D9D9";

struct PageGeometry {
  int32_t widthTwips = kPageWidthTwips;
  int32_t heightTwips = kPageHeightTwips;
  int32_t leftTwips = kPageMarginTwips;
  int32_t rightTwips = kPageMarginTwips;
  int32_t topTwips = kPageMarginTwips;
  int32_t bottomTwips = kPageMarginTwips;
};

// The page on which a line is as long as margins make it.
inline PageGeometry PageFor(const DocumentMargins &margins) {
  PageGeometry page;
  const int64_t line = int64_t{margins.LineTwips()} + kLineSlackTwips;
  const int64_t left = int64_t{kPageMarginTwips} + std::max(margins.leftTwips, 0);
  // Word processors refuse pages past 22 inches.
  const int64_t width =
      std::min<int64_t>(std::max<int64_t>(kPageWidthTwips, left + line + kPageMarginTwips), 31680);
  page.widthTwips = static_cast<int32_t>(width);
  page.leftTwips = static_cast<int32_t>(std::min(left, width - line - kPageMarginTwips));
  page.leftTwips = std::max(page.leftTwips, kPageMarginTwips);
  page.rightTwips = static_cast<int32_t>(std::max<int64_t>(width - page.leftTwips - line, 0));
  return page;
}

}  // namespace wmhost

#endif
