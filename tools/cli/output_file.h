// Writes an output file whole or not at all: the bytes go to a temporary
// file in the same directory, which is renamed over the target only when
// everything was written.
#ifndef WORDMARC_TOOLS_OUTPUT_FILE_H
#define WORDMARC_TOOLS_OUTPUT_FILE_H

#include <string>
#include <string_view>

namespace wmtool {

// "-" writes to standard output.  Returns false and sets error on failure.
bool WriteOutputFile(const std::string &path, std::string_view bytes, std::string &error);

}  // namespace wmtool

#endif
