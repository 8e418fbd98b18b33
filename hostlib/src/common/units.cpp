/*
 * Formats twip lengths as points and line spacings as percentages of single spacing, staying in
 * integers wherever the value is exact.
 */
#include "common/units.h"

#include <cstdio>

namespace wmhost {

std::string TwipsAsPoints(int64_t twips) {
  const bool negative = twips < 0;
  // Subtracting in unsigned arithmetic stays defined for INT64_MIN, where -twips would overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(twips) : twips;
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / kTwipsPerPoint);
  // Each twip is 0.05 pt: the remainder gives two decimal digits.
  const unsigned hundredths = static_cast<unsigned>(magnitude % kTwipsPerPoint) * 5;
  // 7776 twips leave remainder 16, so 80 hundredths print as ".8"; 1 twip prints "0.05pt".
  if (hundredths != 0) {
    text.push_back('.');
    text.push_back(static_cast<char>('0' + hundredths / 10));
    if (hundredths % 10 != 0) text.push_back(static_cast<char>('0' + hundredths % 10));
  }
  return text + "pt";
}

std::string SpacingAsPercent(int32_t twips) {
  // twips * 100 / 240 = twips * 5 / 12.
  const int64_t scaled = static_cast<int64_t>(twips) * 5;
  // 480 gives 2400 / 12 = "200%"; 250 gives 1250, which 12 does not divide, so it prints
  // "104.17%".
  if (scaled % 12 == 0) return std::to_string(scaled / 12) + "%";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", static_cast<double>(scaled) / 12);
  return text;
}

}  // namespace wmhost
