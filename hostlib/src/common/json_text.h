// JSON strings for the machine-readable outputs (info --json, convert
// --report).  Paths are bytes: a byte that is not part of valid UTF-8 is
// written as U+FFFD.
#ifndef WORDMARC_HOST_JSON_TEXT_H
#define WORDMARC_HOST_JSON_TEXT_H

#include <cstdio>
#include <string>
#include <string_view>

#include "charset/charset.h"

namespace wmhost {

inline void AppendJsonString(std::string &out, std::string_view text) {
  out.push_back('"');
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++at;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++at;
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++at;
    } else {
      const size_t start = at;
      const int32_t code = NextUtf8(text, at);
      if (code < 0) {
        AppendUtf8(out, U'\uFFFD');
        at = start + 1;
      } else {
        out.append(text.substr(start, at - start));
      }
    }
  }
  out.push_back('"');
}

inline std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

}  // namespace wmhost

#endif
