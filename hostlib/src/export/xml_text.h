// Text as XML character data and attribute values.  Every character a
// document can hold is written or dropped here: characters XML 1.0 forbids
// (C0 controls, surrogates, U+FFFE and U+FFFF) are dropped, as the text
// output drops control characters.
#ifndef WORDMARC_HOST_EXPORT_XML_TEXT_H
#define WORDMARC_HOST_EXPORT_XML_TEXT_H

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

}  // namespace wmhost

#endif
