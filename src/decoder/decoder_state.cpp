#include "decoder/decoder_state.h"

#include <cstring>

namespace wm {

void ResetDecoderState(DecoderState &st) {
  std::memset(&st, 0, sizeof st);
  st.spacingHalfLines = 2;  // 240 twips
  st.rightMargin = 9216;    // column 65
}

}  // namespace wm
