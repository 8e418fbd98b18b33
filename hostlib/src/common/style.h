// The style of the text at a point, as wmh_text_run.style carries it: a bit
// per open attribute (1 << its code) and one for a region.
#ifndef WORDMARC_HOST_STYLE_H
#define WORDMARC_HOST_STYLE_H

#include <cstdint>

#include "wordmarc.h"
#include "wordmarc_host.h"

namespace wmhost {

inline uint32_t StyleBit(int32_t code) { return code >= 0 && code < 20 ? 1u << code : 0; }

// The style after an SOSetProperty call; other selectors leave it as it is.
inline uint32_t StyleAfter(uint32_t style, int32_t selector, int32_t a, int32_t b) {
  switch (selector) {
    case SO_PROPERTY_ATTRIBUTE: return b != 0 ? style | StyleBit(a) : style & ~StyleBit(a);
    case SO_PROPERTY_REGION:
      return a == SO_REGION_BEGIN ? style | WMH_STYLE_REGION : style & ~WMH_STYLE_REGION;
  }
  return style;
}

}  // namespace wmhost

#endif
