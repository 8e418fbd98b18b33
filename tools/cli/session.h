// Drives one document through the module the way a host engine does:
// block, stream over the file object, output routines, option 112, open,
// section, and reads until the end-of-document break.
#ifndef WORDMARC_TOOLS_SESSION_H
#define WORDMARC_TOOLS_SESSION_H

#include <cstdint>
#include <functional>
#include <string>

#include "host_file.h"
#include "module_loader.h"
#include "sink.h"

namespace wmtool {

struct SessionOptions {
  // Answer 1 at every break and call VwStreamRead again, as a paging host
  // does; otherwise the whole document is one chunk.
  bool chunked = false;
  // Takes the sink's pending output away now and then, so that a long
  // document is not held in memory; returns false with error set when the
  // output cannot be written, which ends the reading.
  std::function<bool(std::string &pending, std::string &error)> drain;
};

struct SessionResult {
  int32_t openResult = -1;
  int reads = 0;  // calls of VwStreamRead
  int paragraphs = 0;
  int pageBreaks = 0;
  // Characters 0xFFFF: the module read past the end of the input.
  int64_t charsPastEnd = 0;
  std::string error;  // empty when the document was read to its end
  bool ok() const { return error.empty(); }
};

// The message for a file that open refused.
inline constexpr const char *kNotADocument = "not a WordMARC document: no format record found";

SessionResult RunDocument(const Module &module, DocumentFile &file, Sink &sink,
                          const SessionOptions &options = {});

}  // namespace wmtool

#endif
