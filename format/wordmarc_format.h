// The WordMARC format's own numbers: record framing, control bytes, escape
// codes, the sub-records of the format escape, lengths and defaults.  None
// of them crosses the host interface (that is include/wordmarc.h); they are
// shared by everything that reads or writes documents: the decoder, the
// writer, the sinks and the document builders of the tests, benchmarks and
// fuzzers.
#ifndef WORDMARC_FORMAT_H
#define WORDMARC_FORMAT_H

#include <cstdint>

namespace wmformat {

// ---- records ------------------------------------------------------------

// A record is a 2-byte length (high byte first), its content and a 2-byte
// trailer that carries nothing.  The length counts all of it.
inline constexpr int kRecordHeaderBytes = 2;
inline constexpr int kRecordTrailerBytes = 2;
inline constexpr int kRecordFramingBytes = kRecordHeaderBytes + kRecordTrailerBytes;
// A high length byte above this counts as 0.
inline constexpr int kMaxLengthHighByte = 5;
inline constexpr int kMaxRecordLength = kMaxLengthHighByte * 256 + 255;
inline constexpr int kMaxRecordContent = kMaxRecordLength - kRecordFramingBytes;

// ---- content bytes --------------------------------------------------------

// Bytes 0 to 13 control; 1, 2, 3, 10 and 12 among them are characters all
// the same.  Everything above 13 but the escape byte is a character.
inline constexpr uint8_t kIgnoredByte = 0;
inline constexpr uint8_t kPageBreakByte = 4;  // a page break after kEscArmPageBreak
inline constexpr uint8_t kSpecialByte5 = 5;
inline constexpr uint8_t kSpecialByte6 = 6;
inline constexpr uint8_t kSpecialByte7 = 7;
inline constexpr uint8_t kDecimalTabByte = 8;  // a tab whose stop aligns on a character
inline constexpr uint8_t kTabByte = 9;
inline constexpr uint8_t kLineResetByte = 11;  // no output; may end a line's tab count
inline constexpr uint8_t kParagraphByte = 13;
inline constexpr uint8_t kLastControlByte = 13;

// An escape: this byte, a length byte L and a code byte; by convention
// L - 1 parameter bytes follow.
inline constexpr uint8_t kEscapeByte = 27;
inline constexpr int kEscapeHeaderBytes = 3;

// ---- escape codes ---------------------------------------------------------

inline constexpr uint8_t kEscFormat = 2;         // the format record: sub-records follow
inline constexpr uint8_t kEscTabRestart = 3;     // a special; ends a region, restarts the tabs
inline constexpr uint8_t kEscItalicOn = 4;       // one optional parameter byte
inline constexpr uint8_t kEscItalicOff = 5;      // one optional parameter byte
inline constexpr uint8_t kEscOutlinedChar = 6;   // n, a character, then n - 1 bytes
inline constexpr uint8_t kEscFlaggedChar = 7;    // flags, a character
inline constexpr uint8_t kEscPositionedRun = 8;  // a position, then L - 2 characters
inline constexpr uint8_t kEscNumber = 10;        // a 16-bit number, high byte first
inline constexpr uint8_t kEscArmPageBreak = 11;  // the rest of its record is dropped
inline constexpr uint8_t kEscBeginRegion = 14;   // two bytes unused
inline constexpr uint8_t kEscIndent = 15;        // one byte unused, the indent in columns less one
inline constexpr uint8_t kEscLiteralChar = 16;   // one character, taken as it stands
inline constexpr uint8_t kEscDropRecord = 17;    // drops the rest of its record; 19, 25, 27 too
inline constexpr uint8_t kLastEscapeCode = 28;   // codes above have no meaning

// Flags of kEscFlaggedChar.
inline constexpr uint8_t kFlagBold = 0x40;
inline constexpr uint8_t kFlagUnderline = 0x20;
// Positions of kEscPositionedRun: raised above the first, lowered up to the second.
inline constexpr int kRaisedAbove = 7;
inline constexpr int kLoweredUpTo = 6;

// ---- the format escape ----------------------------------------------------

// Two unused bytes follow its code, then sub-records, each a code byte and
// its data, to the end of the record.  A length byte of 1 or 2 makes the
// escape drop the rest of its record instead.
inline constexpr int kFormatUnusedBytes = 2;
inline constexpr uint8_t kSubTabTable = 1;      // count, 16-bit columns from 0
inline constexpr uint8_t kSubColumnList = 2;    // count, 16-bit columns from 1: the margins
inline constexpr uint8_t kSubSpacingLines = 3;  // two unused bytes, spacing in lines
inline constexpr uint8_t kSubThreeUnused = 5;   // three bytes unused
inline constexpr uint8_t kSubAlignChars = 7;    // count, pairs of an unused byte and a character
inline constexpr uint8_t kSubSpacingHalfLines = 8;  // two unused bytes, spacing in half-lines
inline constexpr uint8_t kSubFiveUnused = 9;        // five bytes unused
inline constexpr uint8_t kSubCountedData = 10;      // four unused bytes, a 16-bit count, that many
// Every other sub-record: a count c, then 2c bytes.

// ---- lengths and defaults -------------------------------------------------

// Horizontal positions count in columns, line spacing in half-lines.
inline constexpr int kTwipsPerColumn = 144;
inline constexpr int kTwipsPerHalfLine = 120;
inline constexpr int kHalfLinesPerLine = 2;

inline constexpr int kMaxTabStops = 100;
inline constexpr int kDecimalTabBytes = 13;  // one bit per tab index, 0 to 103

inline constexpr int kDefaultSpacingHalfLines = kHalfLinesPerLine;
inline constexpr int kDefaultRightMargin = 64 * kTwipsPerColumn;  // column 65

}  // namespace wmformat

#endif
