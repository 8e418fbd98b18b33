/*
 * Copies text in one pass, putting escapes in place of control characters, backslashes and
 * malformed UTF-8. ASCII is settled byte by byte; from 0x80 up, SequenceLength decides whether a
 * well-formed character starts there and gives its code point, which is then checked for C1.
 */
#include "output/terminal_name.h"

#include <cstdint>

namespace wmhost {
namespace {

// Always three digits, so that a digit following in the text is not read as part of the escape:
// 0x1B gives \033.
void Octal(std::string &out, unsigned char byte) {
  out.push_back('\\');
  out.push_back(static_cast<char>('0' + ((byte >> 6) & 7)));
  out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
  out.push_back(static_cast<char>('0' + (byte & 7)));
}

// The length of the well-formed UTF-8 sequence at text[at], 0 for none.
size_t SequenceLength(std::string_view text, size_t at, uint32_t &code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only codes past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // E0 80 AF, for one, decodes to 0x2F, a "/" spelled in three bytes, and is refused.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      // Doubling keeps a real backslash followed by "n" apart from an escaped line break.
      if (c == '\\') out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++at;
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: Octal(out, c);
      }
      ++at;
      continue;
    }
    uint32_t code = 0;
    const size_t length = SequenceLength(text, at, code);
    // C2 9B is U+009B and becomes \302\233. After a malformed byte only that byte is consumed, so
    // a good character right behind it is still found.
    if (length == 0 || (code >= 0x80 && code <= 0x9F)) {
      // A C1 control is escaped byte by byte, as a byte that is no UTF-8 is.
      const size_t bytes = length == 0 ? 1 : length;
      for (size_t i = 0; i < bytes; ++i) Octal(out, static_cast<unsigned char>(text[at + i]));
      at += bytes;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace wmhost
