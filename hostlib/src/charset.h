// 8-bit character sets for document bytes.  Bytes 32-126 are ASCII in every
// set; bytes 128-255 go through the selected set; every other byte, and any
// byte a set maps to a control character, has no printable character.
#ifndef WORDMARC_HOST_CHARSET_H
#define WORDMARC_HOST_CHARSET_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wmhost {

class Charset {
 public:
  // The set called name (see Names()), or nothing.
  static std::optional<Charset> Find(std::string_view name);
  static const Charset &Latin1();
  // The set called name, built once and kept for the program's life, or null.
  static const Charset *Named(std::string_view name);
  // Every set's name with a one-line description, for --help.
  static std::vector<std::pair<std::string, std::string>> Names();
  // The index-th set's name, other name and description; null past the last.
  static const char *NameAt(size_t index);
  static const char *AliasAt(size_t index);
  static const char *DescriptionAt(size_t index);

  std::string_view name() const { return name_; }
  // The code point of a document character (0 to 255), or 0 when it has none.
  char32_t Decode(uint32_t byte) const { return byte < 256 ? decode_[byte] : 0; }
  // The byte that writes code point c, or -1 when the set cannot write it.
  int Encode(char32_t c) const;

 private:
  Charset() = default;
  std::string_view name_;
  char32_t decode_[256] = {};
};

// Appends code point c to out as UTF-8.
void AppendUtf8(std::string &out, char32_t c);
// Decodes one UTF-8 sequence at text[pos], advancing pos; -1 for a malformed one.
int32_t NextUtf8(std::string_view text, size_t &pos);

}  // namespace wmhost

#endif
