// Document open: the scan for the format escape.
#include "decoder/decoder.h"
#include "decoder/decoder_state.h"
#include "decoder/record_reader.h"
#include "input/input_stream.h"
#include "wordmarc_format.h"

namespace wm {

bool OpenDocument(InputStream *stream, DecoderState &st) {
  ResetDecoderState(st);
  if (stream == nullptr) return false;
  // Scan for the format escape, passing over the parameters of other escapes.
  for (;;) {
    uint16_t code = 0;
    int16_t length = 0;
    const int token = RecordGetToken(stream, st, &code, &length);
    if (token == kEndOfInput) return false;
    if (token != wmformat::kEscapeByte) continue;
    if (code == wmformat::kEscFormat) break;
    RecordSkip(stream, st, length - 1);
  }
  st.saved.formatPos = FormatPosition(stream);
  StreamSeekTo(stream, 0, kSeekSet);
  return true;
}

}  // namespace wm
