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

// A character below 256 ready to be copied whole: what the page writes
// for it, or what the XML exporters write ("&quot;" is the longest).
using Escaped = ReadyBytes<8>;
using EscapeTable = std::array<Escaped, 256>;

EscapeTable MakeEscapeTable(bool xml) {
  EscapeTable made{};
  for (char32_t c = 0; c < 256; ++c) {
    std::string text;
    if (const char *entity = MarkupEntity(c)) {
      text = entity;
    } else if (!xml || IsXmlTextCharacter(c)) {
      AppendUtf8(text, c);
    }
    text.copy(made[c].bytes, sizeof made[c].bytes);
    made[c].length = static_cast<uint8_t>(text.size());
  }
  return made;
}

const Escaped *HtmlEscapedTable() {
  static const EscapeTable table = MakeEscapeTable(false);
  return table.data();
}

const Escaped *XmlEscapedTable() {
  static const EscapeTable table = MakeEscapeTable(true);
  return table.data();
}
static_assert(sizeof(Escaped) == XmlEscaper::kRoom);

// Appends text through table in pieces made on the stack, each character an
// entry of the table or, from 256 up, at most four bytes of UTF-8 (none
// where keep says so); returns the bytes appended.
template <typename Keep>
size_t AppendThroughTable(std::string &out, std::u32string_view text, const Escaped *table,
                          Keep keep) {
  constexpr size_t kPiece = 256;
  char piece[(kPiece + 1) * sizeof(Escaped)];
  size_t appended = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t end = std::min(text.size(), i + kPiece);
    char *p = piece;
    for (; i < end; ++i) {
      const char32_t c = text[i];
      if (c < 256) {
        // The whole entry is copied; only its length counts.
        std::memcpy(p, &table[c], sizeof(Escaped));
        p += table[c].length;
      } else if (keep(c)) {
        p = PutUtf8(p, c);
      }
    }
    const auto count = static_cast<size_t>(p - piece);
    out.append(piece, count);
    appended += count;
  }
  return appended;
}

}  // namespace

bool IsXmlTextCharacter(char32_t c) {
  if (c < 0x20) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

void AppendXmlEscaped(std::string &out, char32_t c) {
  AppendXmlEscaped(out, std::u32string_view(&c, 1));
}

XmlEscaper::XmlEscaper() : table_(XmlEscapedTable()) {}

size_t AppendXmlEscaped(std::string &out, std::u32string_view text) {
  return AppendThroughTable(out, text, XmlEscapedTable(), IsXmlTextCharacter);
}

void AppendXmlEscapedUtf8(std::string &out, std::string_view utf8) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    const int32_t c = NextUtf8(utf8, pos);
    if (c >= 0) AppendXmlEscaped(out, static_cast<char32_t>(c));
  }
}

void AppendHtmlEscaped(std::string &out, std::u32string_view text) {
  AppendThroughTable(out, text, HtmlEscapedTable(), [](char32_t) { return true; });
}

}  // namespace wmhost
