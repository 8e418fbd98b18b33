// Escape sequences: byte 27, a length byte L, a code byte.  By convention
// L - 1 parameter bytes follow; each handler reads exactly what its row of
// the table below says, and whatever it leaves is decoded as content.
#include "decoder/chunk.h"
#include "interface/output_routines.h"

namespace wm {
namespace {

constexpr int32_t kOpen = 1;
constexpr int32_t kClose = 0;

void Attribute(Chunk &c, int32_t code, int32_t onOff) {
  SetProperty(c.proc, SO_PROPERTY_ATTRIBUTE, code, onOff);
}

// Codes 0 and 12: no byte is read.
void Nothing(Chunk &, int16_t) {}

// Codes 1, 9, 13, 18, 20 to 24, 26, 28: pass over the L - 1 parameter bytes.
void DefaultHandling(Chunk &c, int16_t length) { c.Skip(length - 1); }

// Codes 17, 19, 25, 27: drop the rest of the record.
void SkipRecord(Chunk &c, int16_t) { c.SkipRest(); }

// Code 3: a special that also ends a region and restarts the tab logic.
void SpecialAndTabRestart(Chunk &c, int16_t length) {
  c.Skip(length - 1);
  EmitSpecial(c.proc, SO_SPECIAL_ESCAPE3);
  if (c.regionOpen) SetProperty(c.proc, SO_PROPERTY_REGION, 1, 0);
  c.st.tabCount = 0;
  c.regionOpen = 0;
  c.tabScanDone = 0;
}

// Code 4: attribute 4 on.
void Attribute4On(Chunk &c, int16_t length) {
  if (length > 1) c.Skip(1);
  if (c.st.attr4Open == 0) {
    c.st.attr4Open = 1;
    Attribute(c, 4, kOpen);
  }
}

// Code 5: attribute 4 off.
void Attribute4Off(Chunk &c, int16_t length) {
  if (length > 1) c.Skip(1);
  if (c.st.attr4Open == 1) {
    c.st.attr4Open = 0;
    Attribute(c, 4, kClose);
  }
}

// Code 6: n, c; one character framed by attribute 12, then n - 1 bytes skipped.
void FramedCharacter(Chunk &c, int16_t) {
  const int n = static_cast<int16_t>(c.Byte());
  const int ch = c.Byte();
  Attribute(c, 12, kOpen);
  EmitChar(c.proc, static_cast<uint16_t>(ch));
  Attribute(c, 12, kClose);
  c.Skip(n - 1);
}

// Code 7: flags f, character c; attributes 2 and 3 open for that character.
void FlaggedCharacter(Chunk &c, int16_t) {
  const uint16_t flags = static_cast<uint16_t>(c.Byte());
  if ((flags & 0x40) && c.st.attr2Open == 0) {
    c.st.attr2Open = 1;
    Attribute(c, 2, kOpen);
  }
  if ((flags & 0x20) && c.st.attr3Open == 0) {
    c.st.attr3Open = 1;
    Attribute(c, 3, kOpen);
  }
  EmitChar(c.proc, static_cast<uint16_t>(c.Byte()));
  LineReset(c);
}

// Code 8: position p, then L - 2 characters raised (p > 7) or lowered (p <= 6).
void PositionedRun(Chunk &c, int16_t length) {
  DecoderState &st = c.st;
  const int p = static_cast<int16_t>(c.Byte());
  if (p > 7 && st.attr10Open == 0) {
    Attribute(c, 10, kOpen);
    st.attr10Open = 1;
  }
  if (p <= 6 && st.attr11Open == 0) {
    Attribute(c, 11, kOpen);
    st.attr11Open = 1;
  }
  for (int i = 0; i < length - 2; ++i) EmitChar(c.proc, static_cast<uint16_t>(c.Byte()));
  if (st.attr11Open == 1)
    Attribute(c, 11, kClose);
  else if (st.attr10Open == 1)
    Attribute(c, 10, kClose);
  st.attr10Open = 0;
  st.attr11Open = 0;
}

// Code 10: a signed 16-bit number, high byte first, inserted as decimal text.
void NumberInsert(Chunk &c, int16_t length) {
  const int hi = c.Byte();
  const int lo = c.Byte();
  const int32_t n = static_cast<int16_t>(hi * 256 + lo);
  if (length > 3) c.Skip(length - 3);
  if (n < 0) EmitChar(c.proc, '-');
  int32_t magnitude = n < 0 ? -n : n;
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) EmitChar(c.proc, static_cast<uint16_t>(digits[--count]));
}

// Code 11: arm the next byte 4 as a page break; drop the rest of the record.
void ArmPageBreak(Chunk &c, int16_t) {
  c.st.pageBreakArmed = 1;
  c.SkipRest();
}

// Code 14: a region begins.
void BeginRegion(Chunk &c, int16_t) {
  c.regionOpen = 1;
  c.Skip(2);
  SetProperty(c.proc, SO_PROPERTY_REGION, 3, 0);
}

// Code 15: one byte unused, then the indent in columns less one.
void SetIndent(Chunk &c, int16_t) {
  c.Skip(1);
  const int t = c.Byte();
  c.st.indentTwips = (t + 1) * 144;
  SetProperty(c.proc, SO_PROPERTY_INDENT, c.st.indentTwips, 0);
}

// Code 16: one literal character.
void LiteralCharacter(Chunk &c, int16_t) { EmitChar(c.proc, static_cast<uint16_t>(c.Byte())); }

}  // namespace

const EscapeHandler kEscapeHandlers[kLastEscapeCode + 1] = {
    /*  0 */ Nothing,
    /*  1 */ DefaultHandling,
    /*  2 */ FormatEscape,
    /*  3 */ SpecialAndTabRestart,
    /*  4 */ Attribute4On,
    /*  5 */ Attribute4Off,
    /*  6 */ FramedCharacter,
    /*  7 */ FlaggedCharacter,
    /*  8 */ PositionedRun,
    /*  9 */ DefaultHandling,
    /* 10 */ NumberInsert,
    /* 11 */ ArmPageBreak,
    /* 12 */ Nothing,
    /* 13 */ DefaultHandling,
    /* 14 */ BeginRegion,
    /* 15 */ SetIndent,
    /* 16 */ LiteralCharacter,
    /* 17 */ SkipRecord,
    /* 18 */ DefaultHandling,
    /* 19 */ SkipRecord,
    /* 20 */ DefaultHandling,
    /* 21 */ DefaultHandling,
    /* 22 */ DefaultHandling,
    /* 23 */ DefaultHandling,
    /* 24 */ DefaultHandling,
    /* 25 */ SkipRecord,
    /* 26 */ DefaultHandling,
    /* 27 */ SkipRecord,
    /* 28 */ DefaultHandling,
};

}  // namespace wm
