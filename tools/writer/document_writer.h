// The writer: turns readable source text into a WordMARC document.
//
// Plain text is plain text: every line is a paragraph, written as one record
// (or several, for a long one) that ends with the paragraph byte 13.  Commands
// in braces write everything else; docs/source-language.md lists them.
#ifndef WORDMARC_TOOLS_WRITER_DOCUMENT_WRITER_H
#define WORDMARC_TOOLS_WRITER_DOCUMENT_WRITER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "charset/charset.h"
#include "source_parser.h"

namespace wmtool::writer {

using wmhost::Charset;

// Where the document's bytes go, in pieces as they are made.
class DocumentOutput {
 public:
  virtual ~DocumentOutput() = default;
  // False when the bytes could not be taken; writing then stops.
  virtual bool Write(const uint8_t *bytes, size_t size) = 0;
};

struct WriteStatus {
  std::string error;          // empty on success
  int errorLine = 0;          // the source line the error concerns; 0 for a failure of the input
  bool outputFailed = false;  // the output refused bytes: its own error tells why
  bool ok() const { return error.empty(); }
};

// Reads source (twice: a first pass looks for a format record) and writes
// the document to output as it goes, holding a few records at a time
// whatever the length of a paragraph.  Characters beyond ASCII are written
// in charset.
WriteStatus WriteDocument(SourceInput &source, const Charset &charset, DocumentOutput &output);

struct WriteResult {
  std::vector<uint8_t> bytes;
  std::string error;  // empty on success
  int errorLine = 0;  // the source line the error concerns
  bool ok() const { return error.empty(); }
};

// The same for source text in memory, the document returned whole.
WriteResult WriteDocument(std::string_view source, const Charset &charset = Charset::Latin1());

}  // namespace wmtool::writer

#endif
