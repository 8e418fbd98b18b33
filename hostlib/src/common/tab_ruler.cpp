#include "common/tab_ruler.h"

#include <algorithm>

namespace wmhost {

TabColumn TabColumnOf(const TabStopRecord &stop, const Charset &charset) {
  const bool aligned = stop.kind == SO_TAB_ALIGNED;
  const char32_t alignChar =
      aligned ? charset.Decode(static_cast<uint32_t>(stop.alignChar)) : char32_t{0};
  return {stop.tabPosition / kTwipsPerColumn, aligned, alignChar};
}

TabRuler::TabRuler(std::vector<TabColumn> stops) : stops_(std::move(stops)) {
  // Stops on one column stand in the order this sort has always given
  // them, so that the text output's lines stay as they were.
  std::sort(stops_.begin(), stops_.end(),
            [](const TabColumn &x, const TabColumn &y) { return x.column < y.column; });
}

TabColumn TabRuler::Next(int column) const {
  for (const TabColumn &stop : stops_) {
    if (stop.column > column) return stop;
  }
  return {column + kDefaultTabColumns - column % kDefaultTabColumns, false, 0};
}

int AlignedTabPadding(int stopColumn, int tabColumn, std::u32string_view text, char32_t alignChar) {
  const size_t found = alignChar == 0 ? std::u32string_view::npos : text.find(alignChar);
  const size_t anchor = found == std::u32string_view::npos ? text.size() : found;
  return AlignedTabPadding(stopColumn, tabColumn, static_cast<int>(anchor));
}

}  // namespace wmhost
