#include "common/markup_escape.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "charset/charset.h"

namespace wmhost {
namespace {

// The entity both languages write for c, or null when c stands as itself.
const char *MarkupEntity(char32_t c) {
  switch (c) {
    case U'&': return "&amp;";
    case U'<': return "&lt;";
    case U'>': return "&gt;";
    case U'"': return "&quot;";
  }
  return nullptr;
}

// What the page writes for each code point below 256 ("&quot;" is the longest).
using HtmlEscaped = ReadyBytes<8>;
const HtmlEscaped *HtmlEscapedTable() {
  static const std::array<HtmlEscaped, 256> table = [] {
    std::array<HtmlEscaped, 256> made{};
    for (char32_t c = 0; c < 256; ++c) {
      std::string text;
      if (const char *entity = MarkupEntity(c)) {
        text = entity;
      } else {
        AppendUtf8(text, c);
      }
      text.copy(made[c].bytes, sizeof made[c].bytes);
      made[c].length = static_cast<uint8_t>(text.size());
    }
    return made;
  }();
  return table.data();
}

}  // namespace

bool IsXmlTextCharacter(char32_t c) {
  if (c < 0x20) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

void AppendXmlEscaped(std::string &out, char32_t c) {
  if (const char *entity = MarkupEntity(c)) {
    out += entity;
    return;
  }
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

void AppendHtmlEscaped(std::string &out, std::u32string_view text) {
  // Made in pieces on the stack, each character an entry of the table or
  // at most four bytes of UTF-8, and appended at once.
  const HtmlEscaped *table = HtmlEscapedTable();
  constexpr size_t kPiece = 256;
  char piece[(kPiece + 1) * sizeof(HtmlEscaped)];
  for (size_t i = 0; i < text.size();) {
    const size_t end = std::min(text.size(), i + kPiece);
    char *p = piece;
    for (; i < end; ++i) {
      const char32_t c = text[i];
      if (c < 256) {
        std::memcpy(p, &table[c], sizeof(HtmlEscaped));
        p += table[c].length;
      } else {
        p = PutUtf8(p, c);
      }
    }
    out.append(piece, static_cast<size_t>(p - piece));
  }
}

}  // namespace wmhost
