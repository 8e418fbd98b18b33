// What the handlers of one VwStreamRead call share.
#ifndef WORDMARC_CHUNK_H
#define WORDMARC_CHUNK_H

#include <cstdint>

#include "decoder/decoder_state.h"
#include "decoder/record_reader.h"
#include "input/input_stream.h"
#include "interface/proc_block.h"

namespace wm {

struct Chunk {
  InputStream *stream;
  ProcBlock *proc;
  DecoderState &st;
  uint16_t regionOpen;   // escape 14 began a region not yet ended
  uint16_t tabScanDone;  // the decimal-tab look-ahead ran for this paragraph

  int Byte() { return RecordGetByte(stream, st); }
  void Skip(int n) { RecordSkip(stream, st, n); }
  void SkipRest() { RecordSkipRest(stream, st); }
};

// The token that ended its record starts the tab count of the next line afresh.
inline void LineReset(Chunk &c) {
  if (c.st.recordLeft == 0) c.st.tabCount = 0;
}

// Escape handlers, by code 0 to 28.
using EscapeHandler = void (*)(Chunk &c, int16_t length);
inline constexpr uint16_t kLastEscapeCode = 28;
extern const EscapeHandler kEscapeHandlers[kLastEscapeCode + 1];

// Format record and tab stops.
void FormatEscape(Chunk &c, int16_t length);
void ReissueTabTable(Chunk &c);
void DecimalTabScan(Chunk &c);

}  // namespace wm

#endif
