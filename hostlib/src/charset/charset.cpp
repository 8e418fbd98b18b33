/*
 * Turns a fixed list of definitions into lookup tables from document byte to code point and to
 * ready UTF-8, and converts code points to UTF-8 and back. Find builds a set by value, while
 * Latin1 and Named keep theirs in function statics, so what they hand out stays valid. The UTF-8
 * table is derived from the finished code point table, so both agree on which bytes have no
 * character.
 */
#include "charset/charset.h"

#include <algorithm>
#include <iterator>

#include "charset/charset_tables.h"

namespace wmhost {
namespace {

enum class Upper { kLatin1, kStrip, kTable };

struct Definition {
  const char *name;
  const char *alias;
  const char *description;
  Upper upper;
  // 128 entries indexed by byte less 0x80; null unless upper is kTable, the one case that reads
  // it.
  const char16_t *table;
};

// The order here is the index order of NameAt, AliasAt and DescriptionAt.
constexpr Definition kDefinitions[] = {
    {"latin1", "iso-8859-1", "ISO 8859-1 (the default)", Upper::kLatin1, nullptr},
    {"strip-high-bit", "7bit", "clear bit 7 and read the byte as ASCII", Upper::kStrip, nullptr},
    {"cp437", "ibm437", "IBM PC code page 437", Upper::kTable, tables::kCp437},
    {"cp850", "ibm850", "IBM PC code page 850 (Western Europe)", Upper::kTable, tables::kCp850},
    {"cp1252", "windows-1252", "Windows code page 1252", Upper::kTable, tables::kCp1252},
    {"mac-roman", "macintosh", "Macintosh Roman", Upper::kTable, tables::kMacRoman},
};

bool Printable(char32_t c) { return (c >= 0x20 && c < 0x7F) || c >= 0xA0; }

}  // namespace

std::optional<Charset> Charset::Find(std::string_view name) {
  for (const Definition &d : kDefinitions) {
    if (name != d.name && name != d.alias) continue;
    Charset set;
    set.name_ = d.name;
    // Bytes below 0x20 and 0x7F are in neither loop and keep the 0 of the member initialiser.
    for (uint32_t b = 0x20; b < 0x7F; ++b) set.decode_[b] = b;
    for (uint32_t b = 0x80; b < 0x100; ++b) {
      char32_t c = 0;
      switch (d.upper) {
        case Upper::kLatin1: c = b; break;
        // 0xC1 becomes 0x41, 'A'; 0x8A becomes 0x0A, a control character, and so ends up as 0.
        case Upper::kStrip: c = b & 0x7F; break;
        case Upper::kTable: c = d.table[b - 0x80]; break;
      }
      set.decode_[b] = Printable(c) ? c : 0;
    }
    for (uint32_t b = 0; b < 0x100; ++b) {
      std::string utf8;
      if (set.decode_[b] != 0) AppendUtf8(utf8, set.decode_[b]);
      Utf8Char &entry = set.utf8_[b];
      // Three bytes are enough, as no set yields a code point above 0xFFFF. Entry 0 has to stay
      // empty: AppendReady and Utf8Cells use it for characters past 255.
      utf8.copy(entry.bytes, sizeof entry.bytes);
      entry.length = static_cast<uint8_t>(utf8.size());
    }
    return set;
  }
  return std::nullopt;
}

const Charset &Charset::Latin1() {
  static const Charset set = *Find("latin1");
  return set;
}

const Charset *Charset::Named(std::string_view name) {
  static const std::vector<Charset> sets = [] {
    std::vector<Charset> all;
    for (const Definition &d : kDefinitions) all.push_back(*Find(d.name));
    return all;
  }();
  for (const Definition &d : kDefinitions) {
    if (name != d.name && name != d.alias) continue;
    // The sets carry only their main name, so an alias is matched through its definition first.
    for (const Charset &set : sets) {
      if (set.name() == d.name) return &set;
    }
  }
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> Charset::Names() {
  std::vector<std::pair<std::string, std::string>> names;
  for (const Definition &d : kDefinitions) {
    names.emplace_back(std::string(d.name) + " (" + d.alias + ")", d.description);
  }
  return names;
}

const char *Charset::NameAt(size_t index) {
  return index < std::size(kDefinitions) ? kDefinitions[index].name : nullptr;
}

const char *Charset::AliasAt(size_t index) {
  return index < std::size(kDefinitions) ? kDefinitions[index].alias : nullptr;
}

const char *Charset::DescriptionAt(size_t index) {
  return index < std::size(kDefinitions) ? kDefinitions[index].description : nullptr;
}

int Charset::Encode(char32_t c) const {
  // This also keeps 0 out of the search below, where it would match a byte without a character.
  if (c < 0x80) return static_cast<int>(c);  // ASCII and the control bytes as they stand
  for (int b = 0x80; b < 0x100; ++b) {
    if (decode_[b] == c) return b;
  }
  return -1;
}

void AppendUtf8(std::string &out, char32_t c) {
  char bytes[4];
  out.append(bytes, static_cast<size_t>(PutUtf8(bytes, c) - bytes));
}

void AppendUtf8(std::string &out, std::u32string_view text) {
  constexpr size_t kPiece = 256;
  // Sized for the worst case, four bytes for each code point.
  char piece[4 * kPiece];
  for (size_t i = 0; i < text.size();) {
    const size_t end = std::min(text.size(), i + kPiece);
    char *p = piece;
    while (i < end) {
      // Mostly ASCII: a block of it at a time, which the compiler narrows a
      // vector at a time.
      constexpr size_t kBlock = 16;
      if (i + kBlock <= end) {
        char32_t any = 0;
        for (size_t k = 0; k < kBlock; ++k) any |= text[i + k];
        // The OR of the block is below 0x80 only if each code point in it is.
        if (any < 0x80) {
          for (size_t k = 0; k < kBlock; ++k) p[k] = static_cast<char>(text[i + k]);
          p += kBlock;
          i += kBlock;
          continue;
        }
      }
      p = PutUtf8(p, text[i++]);
    }
    out.append(piece, static_cast<size_t>(p - piece));
  }
}

// Needs pos below text.size(). A bad lead, a cut-off sequence or a wrong continuation byte
// advances pos by one, so decoding can resume at the next byte.
int32_t NextUtf8(std::string_view text, size_t &pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(pos);
  int extra = 0;
  int32_t c = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    ++pos;
    return -1;
  }
  if (pos + extra >= text.size()) {
    ++pos;
    return -1;
  }
  for (int i = 1; i <= extra; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return -1;
    }
    // Each step adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  pos += extra + 1;
  static constexpr int32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  // Overlong forms, surrogates and values past 0x10FFFF are refused with the whole sequence
  // consumed: C0 80 gives 0, below the minimum 0x80, and pos moves by two.
  if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  return c;
}

}  // namespace wmhost
