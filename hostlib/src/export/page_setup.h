// The page and the face both exporters give a document.  The documents say
// nothing of either; the module's unit of width is a column of 144 twips,
// one character of a 12-point monospace face, so that is the face, on an A4
// page whose 2 cm margins leave room for 66 columns.
#ifndef WORDMARC_HOST_EXPORT_PAGE_SETUP_H
#define WORDMARC_HOST_EXPORT_PAGE_SETUP_H

#include <cstdint>

#include "common/tab_ruler.h"

namespace wmhost {

inline constexpr const char *kFontName = "Liberation Mono";
inline constexpr int kFontSizePoints = 12;
inline constexpr int32_t kPageWidthTwips = 11906;   // A4, 210 mm
inline constexpr int32_t kPageHeightTwips = 16838;  // 297 mm
inline constexpr int32_t kPageMarginTwips = 1134;   // 2 cm
// The text output's tabs past the last stop: every eighth column.
inline constexpr int32_t kDefaultTabTwips = kDefaultTabColumns * kTwipsPerColumn;
// The fill of a region's shaded run (RGB, hex).
inline constexpr const char *kShadingColor = "D9D9D9";

}  // namespace wmhost

#endif
