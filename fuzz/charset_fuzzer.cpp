// The character sets for bytes 128-255, and the UTF-8 they are written in.
//
// Once, before the first input: in every set every byte gives a valid
// UTF-8 sequence (or none), bytes 32-126 are ASCII, and the round trip holds
// where it is defined: a byte's character is written by that byte (or by
// another byte with the same character), and a character the set can write
// is the character of the byte that writes it.
//
// For each input, in the set its first byte chooses: the rest as document
// bytes gives valid UTF-8; as UTF-8 text, every sequence is either refused
// (and the reader moves on) or a scalar value written back as exactly the
// bytes it was read from, and a character the set can write comes back from
// its byte.
//
// Input: byte 0 the set, by index; the rest the bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "charset/charset.h"
#include "fuzz_host.h"
#include "markup_checks.h"

namespace {

using namespace wmfuzz;
using namespace wmcheck;
using wmhost::Charset;

std::vector<const Charset *> sets;

void CheckRoundTrip(const Charset &set, char32_t c) {
  const int byte = set.Encode(c);
  if (byte < 0) return;
  WMFUZZ_CHECK(byte <= 255);
  if (byte < 0x80)
    WMFUZZ_CHECK(static_cast<char32_t>(byte) == c);  // ASCII and control bytes as they stand
  else
    WMFUZZ_CHECK(set.Decode(static_cast<uint32_t>(byte)) == c);
}

void CheckWholeSet(const Charset &set) {
  for (uint32_t b = 0; b < 256; ++b) {
    const char32_t c = set.Decode(b);
    if (b >= 32 && b < 127) WMFUZZ_CHECK(c == b);
    if (c == 0) continue;
    std::string utf8;
    wmhost::AppendUtf8(utf8, c);
    WMFUZZ_CHECK(ValidUtf8(utf8));
    size_t pos = 0;
    WMFUZZ_CHECK(wmhost::NextUtf8(utf8, pos) == static_cast<int32_t>(c) && pos == utf8.size());
    const int back = set.Encode(c);
    WMFUZZ_CHECK(back >= 0 && set.Decode(static_cast<uint32_t>(back)) == c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  for (size_t i = 0; Charset::NameAt(i) != nullptr; ++i) {
    const Charset *set = Charset::Named(Charset::NameAt(i));
    WMFUZZ_CHECK(set != nullptr && set->name() == Charset::NameAt(i));
    CheckWholeSet(*set);
    sets.push_back(set);
  }
  WMFUZZ_CHECK(!sets.empty());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  const Charset &set = *sets[in.Byte() % sets.size()];
  size_t n = 0;
  const uint8_t *bytes = in.Rest(&n);
  const std::string_view text(reinterpret_cast<const char *>(bytes), n);

  std::string decoded;
  for (uint8_t b : text) {
    const char32_t c = set.Decode(b);
    if (c != 0) wmhost::AppendUtf8(decoded, c);
  }
  WMFUZZ_CHECK(ValidUtf8(decoded));

  size_t pos = 0;
  while (pos < text.size()) {
    const size_t from = pos;
    const int32_t c = wmhost::NextUtf8(text, pos);
    WMFUZZ_CHECK(pos > from && pos <= text.size());
    if (c < 0) {
      WMFUZZ_CHECK(c == -1);  // a malformed sequence, passed over whole or by its first byte
      continue;
    }
    std::string again;
    wmhost::AppendUtf8(again, static_cast<char32_t>(c));
    WMFUZZ_CHECK(again == text.substr(from, pos - from));
    CheckRoundTrip(set, static_cast<char32_t>(c));
  }
  return 0;
}
