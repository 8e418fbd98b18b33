/*
 * Zeroes the decoder state first, so that the two defaults set afterwards survive.
 */
#include "decoder/decoder_state.h"

#include <cstring>

namespace wm {

void ResetDecoderState(DecoderState &st) {
  std::memset(&st, 0, sizeof st);
  st.saved.spacingHalfLines = wmformat::kDefaultSpacingHalfLines;
  st.saved.rightMargin = wmformat::kDefaultRightMargin;
}

}  // namespace wm
