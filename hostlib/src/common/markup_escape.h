// Text as markup: the one place where characters become XML or HTML.  The
// two languages escape the same four characters; they differ in what they
// drop.  XML 1.0 forbids C0 controls, surrogates, U+FFFE and U+FFFF, so the
// exporters drop them, as the text output drops control characters; the
// HTML page writes every character it is given (its text already went
// through the character set), tabs included.
#ifndef WORDMARC_HOST_MARKUP_ESCAPE_H
#define WORDMARC_HOST_MARKUP_ESCAPE_H

#include <string>
#include <string_view>

namespace wmhost {

// True for a character that may stand in the exported XML as text.  The
// whitespace controls XML allows (tab, line feed, carriage return) are left
// out too: in the documents they would be layout, which the exporters
// write as elements.
bool IsXmlTextCharacter(char32_t c);

// Appends c as UTF-8, escaped for both character data and a double-quoted
// attribute value; nothing when IsXmlTextCharacter(c) is false.
void AppendXmlEscaped(std::string &out, char32_t c);

// The same for UTF-8 text such as a title; malformed sequences are dropped.
void AppendXmlEscapedUtf8(std::string &out, std::string_view utf8);

// Appends text as UTF-8 for an HTML page's character data and double-quoted
// attribute values, every character kept.
void AppendHtmlEscaped(std::string &out, std::u32string_view text);

}  // namespace wmhost

#endif
