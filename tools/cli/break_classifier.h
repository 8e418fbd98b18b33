// Tells a page break from a paragraph break.  Both reach the host as a break
// of type 1; the byte that caused it is the last one the module took before
// the break: right before the stream position, or before the two trailer
// bytes when it ended its record.
#ifndef WORDMARC_TOOLS_BREAK_CLASSIFIER_H
#define WORDMARC_TOOLS_BREAK_CLASSIFIER_H

#include <cstdint>

#include "host_file.h"
#include "sink.h"

namespace wmtool {

BreakKind ClassifyBreak(const DocumentFile &file, int32_t position);

}  // namespace wmtool

#endif
