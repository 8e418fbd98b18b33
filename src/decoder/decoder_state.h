// What the decoder remembers about one document.  The first 156 bytes are
// the part a host saves and restores between chunks; the rest is scratch
// that every chunk rebuilds.
#ifndef WORDMARC_DECODER_STATE_H
#define WORDMARC_DECODER_STATE_H

#include <cstddef>
#include <cstdint>

#include "wordmarc.h"

namespace wm {

inline constexpr int kMaxTabStops = 100;
inline constexpr int kDecimalTabBytes = 13;  // bits 0 to 103

struct DecoderState {
  // ---- saved part ----
  int32_t formatPos;    // 5 before the position after the format escape's code byte
  int32_t tabTablePos;  // count byte of the last tab table met; 0 = none
  uint8_t attr2Open;
  uint8_t attr4Open;
  uint8_t attr11Open;
  uint8_t attr10Open;
  uint8_t attr3Open;
  uint8_t savedPad0;
  int16_t tabCount;           // tab stop the current line has reached, 0 to 100
  uint16_t pageBreakArmed;    // escape 11 seen: the next byte 4 is a page break
  uint16_t spacingHalfLines;  // line spacing in units of 120 twips
  int32_t leftMargin;         // twips
  int32_t rightMargin;        // twips
  int32_t indentTwips;
  uint8_t alignChars[kMaxTabStops];
  uint8_t decimalTabBits[kDecimalTabBytes];
  uint8_t savedReserved[11];
  // ---- scratch part ----
  int32_t tabColumns[kMaxTabStops];  // columns of 144 twips; the first -1 ends the list
  int16_t recordLeft;                // bytes left in the record, trailer included
  uint8_t scratchReserved[14];
};

inline constexpr std::size_t kSavedStateSize = WM_SAVED_STATE_SIZE;

static_assert(sizeof(DecoderState) == WM_DECODER_STATE_SIZE);
static_assert(offsetof(DecoderState, tabColumns) == kSavedStateSize,
              "everything carried between chunks lies in the saved part");
static_assert(offsetof(DecoderState, decimalTabBits) + kDecimalTabBytes <= kSavedStateSize);

// The saved part is published to hosts as WmSavedState: keep the two in step.
static_assert(sizeof(WmSavedState) == kSavedStateSize);
#define WM_SAME_FIELD(field) \
  static_assert(offsetof(DecoderState, field) == offsetof(WmSavedState, field))
WM_SAME_FIELD(formatPos);
WM_SAME_FIELD(tabTablePos);
WM_SAME_FIELD(attr2Open);
WM_SAME_FIELD(attr4Open);
WM_SAME_FIELD(attr11Open);
WM_SAME_FIELD(attr10Open);
WM_SAME_FIELD(attr3Open);
WM_SAME_FIELD(tabCount);
WM_SAME_FIELD(pageBreakArmed);
WM_SAME_FIELD(spacingHalfLines);
WM_SAME_FIELD(leftMargin);
WM_SAME_FIELD(rightMargin);
WM_SAME_FIELD(indentTwips);
WM_SAME_FIELD(alignChars);
WM_SAME_FIELD(decimalTabBits);
#undef WM_SAME_FIELD

inline bool DecimalTabBit(const DecoderState &st, int index) {
  return (st.decimalTabBits[index >> 3] >> (index & 7)) & 1;
}

inline void SetDecimalTabBit(DecoderState &st, int index) {
  st.decimalTabBits[index >> 3] =
      static_cast<uint8_t>(st.decimalTabBits[index >> 3] | (1u << (index & 7)));
}

// Defaults set by document open.
void ResetDecoderState(DecoderState &st);

}  // namespace wm

#endif
