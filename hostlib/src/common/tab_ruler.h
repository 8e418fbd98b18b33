// The text output's tab rule, in columns of 144 twips: where a tab at a
// given column takes the text behind it.  A plain stop starts that text at
// its column; a stop aligned on a character puts the first such character
// of the text on its column, or, when the text has none, ends the text just
// before it; past the last stop tabs go to every eighth column.
#ifndef WORDMARC_HOST_TAB_RULER_H
#define WORDMARC_HOST_TAB_RULER_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "charset/charset.h"
#include "wordmarc.h"

namespace wmhost {

// 144 twips make one column of text.
inline constexpr int32_t kTwipsPerColumn = 144;
// Beyond the document's last stop, tabs go to every eighth column.
inline constexpr int kDefaultTabColumns = 8;

struct TabColumn {
  int column = 0;
  bool aligned = false;    // a stop aligned on a character
  char32_t alignChar = 0;  // 0 when the character has no printable form
};

// A stop of a tab set in columns: its position cut down to a column, its
// aligning character through the character set.
TabColumn TabColumnOf(const TabStopRecord &stop, const Charset &charset);

class TabRuler {
 public:
  TabRuler() = default;
  // Stops in any order, as a tab set gives them.
  explicit TabRuler(std::vector<TabColumn> stops);

  bool empty() const { return stops_.empty(); }
  // Where a tab standing at column goes: the first stop right of it, or
  // past the last stop the next multiple of kDefaultTabColumns.
  TabColumn Next(int column) const;

 private:
  std::vector<TabColumn> stops_;  // by column
};

// The spaces a tab to an aligned stop puts before the text behind it, when
// the tab stands at tabColumn: the text's first alignChar (or its end) goes
// on stopColumn, with at least one space.
int AlignedTabPadding(int stopColumn, int tabColumn, std::u32string_view text, char32_t alignChar);
// The same, with the columns of that text before its first alignChar (or
// all of them) counted already.
inline int AlignedTabPadding(int stopColumn, int tabColumn, int anchorColumns) {
  const int padding = stopColumn - tabColumn - anchorColumns;
  return padding > 1 ? padding : 1;
}

}  // namespace wmhost

#endif
