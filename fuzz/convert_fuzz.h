// The library's whole-document conversions as the converter targets call
// them: through the C interface, over a memory file of the document, with
// the linked module.
#ifndef WORDMARC_FUZZ_CONVERT_FUZZ_H
#define WORDMARC_FUZZ_CONVERT_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "wordmarc_host.h"

namespace wmfuzz {

// The linked module through the C interface, wrapped once.
wmh_module *LinkedModuleHandle();

// The name of the charset_index-th character set, counted round.
const char *CharsetAt(uint8_t charsetIndex);

// The head of the converter targets' inputs:
//   byte 0    the character set, by index
//   byte 1    n, the length of the title
//   n bytes   the title, each byte the character of its value (in UTF-8)
//   the rest  the target's own
struct ConverterInput {
  const char *charset;
  std::string title;
  const uint8_t *rest;
  size_t restSize;
};
ConverterInput ReadConverterInput(const uint8_t *data, size_t size);

struct Converted {
  int status = WMH_OK;
  std::string output;
  std::string message;
};
Converted ConvertDocument(const uint8_t *doc, size_t size, const wmh_convert_options &options);

}  // namespace wmfuzz

#endif
