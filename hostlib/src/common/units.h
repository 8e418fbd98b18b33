// Lengths.  The module reports twips (1/1440 inch).  A point is 20 twips, so
// twips / 20 is a decimal fraction with at most two places: written in
// points a length is exact, which inches (1440 = 2^5 * 3^2 * 5) and
// centimetres are not.
#ifndef WORDMARC_HOST_UNITS_H
#define WORDMARC_HOST_UNITS_H

#include <cstdint>
#include <string>

namespace wmhost {

inline constexpr int32_t kTwipsPerPoint = 20;
// The module's single line spacing, and the spacing of a document that sets
// none: two half-lines of 120 twips.
inline constexpr int32_t kSingleSpacingTwips = 240;

// "388.8pt" for 7776 twips: exact, no trailing zeros.
std::string TwipsAsPoints(int64_t twips);

// A line spacing in twips as a percentage of single spacing, "200%" for 480;
// exact for every multiple of 12 twips (each half-line is 50%), otherwise
// given to two decimal places.
std::string SpacingAsPercent(int32_t twips);

}  // namespace wmhost

#endif
