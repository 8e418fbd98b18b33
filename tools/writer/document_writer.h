// The writer: turns readable source text into a WordMARC document.
//
// Plain text is plain text: every line is a paragraph, written as one record
// (or several, for a long one) that ends with the paragraph byte 13.  Commands
// in braces write everything else; the README's section on the source
// language lists them.
#ifndef WORDMARC_TOOLS_WRITER_DOCUMENT_WRITER_H
#define WORDMARC_TOOLS_WRITER_DOCUMENT_WRITER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"

namespace wmtool::writer {

struct WriteResult {
  std::vector<uint8_t> bytes;
  std::string error;  // empty on success
  int errorLine = 0;  // the source line the error concerns
  bool ok() const { return error.empty(); }
};

// Characters beyond ASCII are written in charset.
WriteResult WriteDocument(std::string_view source, const Charset &charset = Charset::Latin1());

}  // namespace wmtool::writer

#endif
