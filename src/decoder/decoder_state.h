// What the decoder remembers about one document: the DecoderState of the
// block's layout, its defaults and the decimal-tab bit set.
#ifndef WORDMARC_DECODER_STATE_H
#define WORDMARC_DECODER_STATE_H

#include <cstdint>

#include "wordmarc_format.h"
#include "wordmarc_layout.h"

namespace wm {

inline constexpr int32_t kEndOfTabColumns = -1;  // the first such column ends the list

inline bool DecimalTabBit(const WmSavedState &saved, int index) {
  return (saved.decimalTabBits[index >> 3] >> (index & 7)) & 1;
}

inline void SetDecimalTabBit(WmSavedState &saved, int index) {
  saved.decimalTabBits[index >> 3] =
      static_cast<uint8_t>(saved.decimalTabBits[index >> 3] | (1u << (index & 7)));
}

// Defaults set by document open.
void ResetDecoderState(DecoderState &st);

}  // namespace wm

#endif
