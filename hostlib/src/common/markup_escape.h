// Text as markup: the one place where characters become XML or HTML.  The
// two languages escape the same four characters; they differ in what they
// drop.  XML 1.0 forbids C0 controls, surrogates, U+FFFE and U+FFFF, so the
// exporters drop them, as the text output drops control characters; the
// HTML page writes every character it is given (its text already went
// through the character set), tabs included.
#ifndef WORDMARC_HOST_MARKUP_ESCAPE_H
#define WORDMARC_HOST_MARKUP_ESCAPE_H

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "charset/charset.h"

namespace wmhost {

// True for a character that may stand in the exported XML as text.  The
// whitespace controls XML allows (tab, line feed, carriage return) are left
// out too: in the documents they would be layout, which the exporters
// write as elements.
bool IsXmlTextCharacter(char32_t c);

// Appends c as UTF-8, escaped for both character data and a double-quoted
// attribute value; nothing when IsXmlTextCharacter(c) is false.
void AppendXmlEscaped(std::string &out, char32_t c);
// The same for each character of text, in one pass; returns the number of
// bytes appended (0 when no character may stand).
size_t AppendXmlEscaped(std::string &out, std::u32string_view text);

// Characters written as AppendXmlEscaped appends them, into a buffer of the
// caller's: for the loops that write markup around text character by
// character, without a call for each.
class XmlEscaper {
 public:
  // The room Put needs at p, whatever it writes.
  static constexpr size_t kRoom = 8;

  XmlEscaper();

  // Writes c at p; returns the end of what it wrote (p when c may not stand).
  char *Put(char *p, char32_t c) const {
    if (c < 256) return PutFromTable(p, c);
    return IsXmlTextCharacter(c) ? PutUtf8(p, c) : p;
  }

  // Most characters of a document: below 256 and no control, so that they
  // stand, written by PutCommon from the table alone.
  static bool IsCommon(char32_t c) { return c - 0x20 < 0xE0; }
  char *PutCommon(char *p, char32_t c) const { return PutFromTable(p, c); }

 private:
  char *PutFromTable(char *p, char32_t c) const {
    // The whole entry is copied; only its length counts.
    std::memcpy(p, &table_[c], kRoom);
    return p + table_[c].length;
  }

  const ReadyBytes<kRoom> *table_;
};

// Writes bytes at p; returns their end.
inline char *PutBytes(char *p, std::string_view bytes) {
  std::memcpy(p, bytes.data(), bytes.size());
  return p + bytes.size();
}

// The same for UTF-8 text such as a title; malformed sequences are dropped.
void AppendXmlEscapedUtf8(std::string &out, std::string_view utf8);

// Appends number in decimal, with no string made for it.
inline void AppendDecimal(std::string &out, int64_t number) {
  char digits[24];
  const char *end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

// Appends text as UTF-8 for an HTML page's character data and double-quoted
// attribute values, every character kept.
void AppendHtmlEscaped(std::string &out, std::u32string_view text);

}  // namespace wmhost

#endif
