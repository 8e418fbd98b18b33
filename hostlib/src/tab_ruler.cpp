/*
 * Finds the stop a tab moves to and the spaces an aligned tab needs before its text.
 */
#include "tab_ruler.h"

#include <algorithm>

namespace wmhost {

TabRuler::TabRuler(std::vector<TabColumn> stops) : stops_(std::move(stops)) {
  // Next takes the first stop to the right, so the stops must be sorted; stops at the same column
  // keep their given order.
  std::stable_sort(stops_.begin(), stops_.end(),
                   [](const TabColumn &x, const TabColumn &y) { return x.column < y.column; });
}

TabColumn TabRuler::Next(int column) const {
  for (const TabColumn &stop : stops_) {
    if (stop.column > column) return stop;
  }
  // Past the last stop, default stops repeat at a fixed distance. A column already on one moves to
  // the next.
  return {column + kDefaultTabColumns - column % kDefaultTabColumns, false, 0};
}

int AlignedTabPadding(int stopColumn, int tabColumn, std::u32string_view text, char32_t alignChar) {
  const size_t found = alignChar == 0 ? std::u32string_view::npos : text.find(alignChar);
  const size_t anchor = found == std::u32string_view::npos ? text.size() : found;
  // With the stop at 20, the tab at 10 and text "123.45" aligned on the point, 20 - 10 - 3 gives 7
  // spaces, which puts the point at column 20. Without the character the text's end is aligned.
  // Text too long still gets one space.
  return std::max(stopColumn - tabColumn - static_cast<int>(anchor), 1);
}

}  // namespace wmhost
