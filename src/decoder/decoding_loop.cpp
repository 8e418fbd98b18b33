// The content decoding loop: chunk start, token dispatch, control bytes,
// the character path and the breaks.
#include <algorithm>

#include "decoder/build_switches.h"
#include "decoder/chunk.h"
#include "decoder/decoder.h"
#include "decoder/output_routines.h"

namespace wm {

using namespace wmformat;

namespace {

// Links the block to its stream for one chunk, so that VwSetData can mark
// the stream changed; a chunk read from inside a routine puts the outer
// link back when it ends.
class DecodingScope {
 public:
  DecodingScope(ProcBlock *proc, InputStream *stream) : proc_(proc), outer_(proc->decodingStream) {
    proc->decodingStream = stream;
  }
  ~DecodingScope() { proc_->decodingStream = outer_; }
  DecodingScope(const DecodingScope &) = delete;
  DecodingScope &operator=(const DecodingScope &) = delete;

 private:
  ProcBlock *proc_;
  InputStream *outer_;
};

void StartChunk(Chunk &c) {
  const WmSavedState &saved = c.st.saved;
  c.st.recordLeft = 0;
  if (saved.attr2Open) SetAttribute(c.proc, SO_ATTRIBUTE_BOLD, SO_ATTRIBUTE_OPEN);
  if (saved.attr4Open) SetAttribute(c.proc, SO_ATTRIBUTE_ITALIC, SO_ATTRIBUTE_OPEN);
  if (saved.attr11Open) SetAttribute(c.proc, SO_ATTRIBUTE_LOWERED, SO_ATTRIBUTE_OPEN);
  if (saved.attr10Open) SetAttribute(c.proc, SO_ATTRIBUTE_RAISED, SO_ATTRIBUTE_OPEN);
  if (saved.attr3Open) SetAttribute(c.proc, SO_ATTRIBUTE_UNDERLINE, SO_ATTRIBUTE_OPEN);
  ReportSpacing(c);
  SetProperty(c.proc, SO_PROPERTY_INDENT, saved.indentTwips, 0);
  ReissueTabTable(c);
  c.regionOpen = 0;
  c.tabScanDone = 0;
}

// Bold and underline last for one character: the next one closes them.
inline void CharacterPath(Chunk &c, int token) {
  WmSavedState &saved = c.st.saved;
  if (saved.attr2Open) [[unlikely]] {
    saved.attr2Open = 0;
    SetAttribute(c.proc, SO_ATTRIBUTE_BOLD, SO_ATTRIBUTE_CLOSE);
  }
  if (saved.attr3Open) [[unlikely]] {
    saved.attr3Open = 0;
    SetAttribute(c.proc, SO_ATTRIBUTE_UNDERLINE, SO_ATTRIBUTE_CLOSE);
  }
  EmitChar(c.proc, static_cast<uint16_t>(token));
  LineReset(c);
}

// A plain character: above the control bytes and not the escape byte.
constexpr bool IsPlainCharacter(uint8_t b) { return b > kLastControlByte && b != kEscapeByte; }

// The plain characters below 32, one bit each: every byte from 32 up is one.
constexpr uint32_t kPlainBelow32 = [] {
  uint32_t bits = 0;
  for (int b = 0; b < 32; ++b) bits |= IsPlainCharacter(static_cast<uint8_t>(b)) ? 1u << b : 0;
  return bits;
}();

// A run of plain characters taken straight from the buffer.  While the next
// byte is in the buffer and is not the last content byte of its record, the
// record reader would deliver it with no header, no trailer and no line
// reset, and with bold and underline closed the character path would only
// emit it.  Before every call the stream and the record count stand where
// the token-by-token path leaves them.
//
// A routine may move the stream (a seek, or a chunk or an open read from
// inside the routine) or replace the saved state and so reopen an
// attribute: each of these marks the stream changed, and the run ends after
// that character.  Out of line, so that the loop has the registers to itself.
[[gnu::noinline]] void CharacterRun(InputStream *s, ProcBlock *proc) {
  DecoderState &st = proc->state;
  const int32_t limit = std::min<int32_t>(s->remaining, st.recordLeft - (kRecordTrailerBytes + 1));
  if (limit <= 0 || (st.saved.attr2Open | st.saved.attr3Open) != 0) return;
  const uint32_t changes = s->changes;
  const uint8_t *p = s->cursor;
  const uint8_t *const end = p + limit;
  // The byte i after p: false when the run ends before it or after it.
  auto take = [&](int i) {
    const uint8_t b = p[i];
    if (b < 32 && ((kPlainBelow32 >> b) & 1) == 0) [[unlikely]]
      return false;
    ++s->cursor;
    --s->remaining;
    --st.recordLeft;
    EmitChar(proc, b);
    return s->changes == changes;
  };
  for (const uint8_t *const blocksEnd = p + (limit & ~3); p != blocksEnd; p += 4)
    if (!take(0) || !take(1) || !take(2) || !take(3)) return;
  for (; p != end; ++p)
    if (!take(0)) return;
}

inline void Special(Chunk &c, int32_t code) {
  EmitSpecial(c.proc, code);
  LineReset(c);
}

// The paragraph byte.  The break goes first: a host that stops here keeps
// the indent in its saved state, and the next chunk reports it again.
bool ParagraphBreak(Chunk &c) {
  if (EmitBreak(c.proc, SO_BREAK_PARAGRAPH) == SO_BREAK_STOP) return true;
  EndRegion(c);
  RestartTabLine(c);
  ResetIndent(c);
  return false;
}

// The page-break byte after escape 11.  Region end and indent reset come
// before the break.
bool PageBreak(Chunk &c) {
  WmSavedState &saved = c.st.saved;
  if (saved.pageBreakArmed == 0) return false;
  saved.pageBreakArmed = 0;
  EndRegion(c);
  ResetIndent(c);
  return EmitBreak(c.proc, SO_BREAK_PARAGRAPH) == SO_BREAK_STOP;
}

void Escape(Chunk &c, uint16_t code, int16_t length) {
  if (code <= kLastEscapeCode) kEscapeHandlers[code](c, length);
  // Codes above the last have no handler: their parameter bytes are read as content.
}

}  // namespace

void NoteSavedStateReplaced(ProcBlock *proc) {
  if (proc->decodingStream != nullptr) StreamMarkChanged(proc->decodingStream);
}

void DecodeChunk(InputStream *stream, ProcBlock *proc) {
  if (stream == nullptr) {
    EmitBreak(proc, SO_BREAK_END_OF_DOCUMENT);
    return;
  }
  // A chunk read from inside an output routine moves the stream under the
  // run that called the routine.
  StreamMarkChanged(stream);
  const DecodingScope scope(proc, stream);
  Chunk c{stream, proc, proc->state, 0, 0};
  StartChunk(c);
  for (;;) {
    uint16_t code = 0;
    int16_t length = 0;
    const int token = RecordGetToken(stream, c.st, &code, &length);
    switch (static_cast<uint16_t>(token)) {
      case static_cast<uint16_t>(kEndOfInput):
        // The end of the document, whatever the host answers.
        EmitBreak(proc, SO_BREAK_END_OF_DOCUMENT);
        return;
      case kEscapeByte: Escape(c, code, length); break;
      case kIgnoredByte: break;
      case 1:  // control bytes that are characters all the same: 1 to 3, 10, 12
      case 2:
      case 3: CharacterPath(c, token); break;
      case kPageBreakByte:
        if (PageBreak(c)) return;
        break;
      case kSpecialByte5: Special(c, SO_SPECIAL_BYTE5); break;
      case kSpecialByte6: Special(c, SO_SPECIAL_BYTE6); break;
      case kSpecialByte7: Special(c, SO_SPECIAL_BYTE7); break;
      case kDecimalTabByte:
        if (c.tabScanDone == 0) DecimalTabScan(c);  // sets tabScanDone
        Special(c, SO_SPECIAL_TAB);
        break;
      case kTabByte: Special(c, SO_SPECIAL_TAB); break;
      case 10: CharacterPath(c, token); break;
      case kLineResetByte: LineReset(c); break;
      case 12: CharacterPath(c, token); break;
      case kParagraphByte:
        if (ParagraphBreak(c)) return;
        break;
      default:  // characters: every byte above the control bytes but the escape byte
        CharacterPath(c, token);
        break;
    }
    // The plain characters that follow, as far as a run may take them.
    if (kTakeCharacterRuns) CharacterRun(stream, proc);
  }
}

}  // namespace wm
