/*
 * Turns code points and UTF-8 text into escaped XML: the UTF-8 function decodes one character at a
 * time and passes it to the single-character one, which escapes, encodes or drops it.
 */
#include "export/xml_text.h"

#include "charset/charset.h"

namespace wmhost {

bool IsXmlTextCharacter(char32_t c) {
  if (c < 0x20) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

void AppendXmlEscaped(std::string &out, char32_t c) {
  switch (c) {
    case U'&': out += "&amp;"; return;
    case U'<': out += "&lt;"; return;
    case U'>': out += "&gt;"; return;
    case U'"': out += "&quot;"; return;
  }
  // ASCII needs no encoder; a line feed (0x0A) is below 0x20 and vanishes here.
  if (c < 0x80) {
    if (c >= 0x20) out.push_back(static_cast<char>(c));
    return;
  }
  if (IsXmlTextCharacter(c)) AppendUtf8(out, c);
}

void AppendXmlEscapedUtf8(std::string &out, std::string_view utf8) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    const int32_t c = NextUtf8(utf8, pos);
    if (c >= 0) AppendXmlEscaped(out, static_cast<char32_t>(c));
  }
}

}  // namespace wmhost
