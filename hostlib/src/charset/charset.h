// 8-bit character sets for document bytes.  Bytes 32-126 are ASCII in every
// set; bytes 128-255 go through the selected set; every other byte, and any
// byte a set maps to a control character, has no printable character.
#ifndef WORDMARC_HOST_CHARSET_H
#define WORDMARC_HOST_CHARSET_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wmhost {

// What an output writes for a character, ready to copy: its bytes, then
// their count in the entry's last byte.  The entry is copied whole, so that
// a character costs one load and one store.
template <size_t kSize>
struct ReadyBytes {
  char bytes[kSize - 1];
  uint8_t length;  // 0: the character writes nothing
};
// A document character's UTF-8 (every set's characters lie below U+10000).
using Utf8Char = ReadyBytes<4>;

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
  // The UTF-8 of each document character, by byte: no bytes for those
  // Decode gives 0.
  const Utf8Char *Utf8Table() const { return utf8_; }
  // The byte that writes code point c, or -1 when the set cannot write it.
  int Encode(char32_t c) const;

 private:
  Charset() = default;
  std::string_view name_;
  char32_t decode_[256] = {};
  Utf8Char utf8_[256] = {};
};

// The index of the first of the characters with a printable form in the
// set, or count when none has one.
inline size_t FirstPrintable(const Charset &set, const int32_t *chars, size_t count) {
  size_t i = 0;
  while (i < count && set.Decode(static_cast<uint32_t>(chars[i])) == 0) ++i;
  return i;
}

// Writes the code points of the characters with a printable form to out,
// which has room for count; returns how many there are.
inline size_t DecodeInto(const Charset &set, const int32_t *chars, size_t count, char32_t *out) {
  char32_t *p = out;
  const auto decode = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      *p = set.Decode(static_cast<uint32_t>(chars[i]));
      p += *p != 0;
    }
  };
  // Bytes 32 to 126 are themselves in every set: blocks of those alone,
  // which the compiler tests and copies a vector at a time, are copied.
  constexpr size_t kBlock = 16;
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    uint32_t outside = 0;
    for (size_t k = 0; k < kBlock; ++k) {
      outside |= static_cast<uint32_t>(chars[i + k]) - 0x20u >= 0x5Fu;
    }
    if (outside != 0) {
      decode(i, i + kBlock);
      continue;
    }
    for (size_t k = 0; k < kBlock; ++k) p[k] = static_cast<char32_t>(chars[i + k]);
    p += kBlock;
  }
  decode(i, count);
  return static_cast<size_t>(p - out);
}

// Appends what table (256 entries, by document byte; the characters past
// 255, such as SO_CHAR_PAST_END, take entry 0, which writes nothing) gives
// for each of the characters.
template <typename Entry>
void AppendReady(std::string &out, const Entry *table, const int32_t *chars, size_t count) {
  // Made in pieces on the stack, with room for each piece's last whole
  // entry, and appended at once.
  constexpr size_t kPiece = 256;
  char piece[(kPiece + 1) * sizeof(Entry)];
  while (count > 0) {
    const size_t n = count < kPiece ? count : kPiece;
    char *p = piece;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t c = static_cast<uint32_t>(chars[i]);
      const Entry &entry = table[c < 256 ? c : 0];
      std::memcpy(p, &entry, sizeof entry);
      p += entry.length;
    }
    out.append(piece, static_cast<size_t>(p - piece));
    chars += n;
    count -= n;
  }
}

// Writes code point c as UTF-8 at p, which has room for four bytes;
// returns the end.
inline char *PutUtf8(char *p, char32_t c) {
  if (c < 0x80) {
    *p++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | (c >> 6));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return p;
}

// Appends code point c to out as UTF-8.
void AppendUtf8(std::string &out, char32_t c);
// Appends the code points of text to out as UTF-8.
void AppendUtf8(std::string &out, std::u32string_view text);
// Decodes one UTF-8 sequence at text[pos], advancing pos; -1 for a malformed one.
int32_t NextUtf8(std::string_view text, size_t &pos);

}  // namespace wmhost

#endif
