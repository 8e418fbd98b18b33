// The style of text at a point: the bits of wmh_text_run.style, one per open
// attribute (WMH_STYLE_ATTRIBUTE(code)) and one for a region.  Every output
// keeps a style in this form and reads the bits it shows.
#ifndef WORDMARC_HOST_STYLE_H
#define WORDMARC_HOST_STYLE_H

#include <cstdint>

#include "wordmarc.h"
#include "wordmarc_host.h"

namespace wmhost {

using TextStyle = uint32_t;  // WMH_STYLE_* bits; 0 is plain text

// Attribute codes below the region's bit have one; others none.
inline constexpr TextStyle StyleBit(int32_t code) {
  return code >= 0 && code < 20 ? WMH_STYLE_ATTRIBUTE(code) : 0;
}

inline constexpr TextStyle kStyleBold = StyleBit(SO_ATTRIBUTE_BOLD);
inline constexpr TextStyle kStyleUnderline = StyleBit(SO_ATTRIBUTE_UNDERLINE);
inline constexpr TextStyle kStyleItalic = StyleBit(SO_ATTRIBUTE_ITALIC);
inline constexpr TextStyle kStyleRaised = StyleBit(SO_ATTRIBUTE_RAISED);
inline constexpr TextStyle kStyleLowered = StyleBit(SO_ATTRIBUTE_LOWERED);
inline constexpr TextStyle kStyleOutlined = StyleBit(SO_ATTRIBUTE_OUTLINED);
inline constexpr TextStyle kStyleRegion = WMH_STYLE_REGION;

// The style after an SOSetProperty call.  A region call is a begin or an
// end; other selectors, and region calls of another kind, leave it as it is.
inline constexpr TextStyle StyleAfter(TextStyle style, int32_t selector, int32_t a, int32_t b) {
  switch (selector) {
    case SO_PROPERTY_ATTRIBUTE:
      return b != SO_ATTRIBUTE_CLOSE ? style | StyleBit(a) : style & ~StyleBit(a);
    case SO_PROPERTY_REGION:
      if (a == SO_REGION_BEGIN) return style | kStyleRegion;
      if (a == SO_REGION_END) return style & ~kStyleRegion;
      return style;
  }
  return style;
}

}  // namespace wmhost

#endif
