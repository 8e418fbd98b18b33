// The document's margins as the module keeps them: the column list of the
// format record lands in leftMargin and rightMargin of the saved state,
// and no output routine carries them.  Every layout that wants the
// document's line length asks here.
#ifndef WORDMARC_HOST_SAVED_MARGINS_H
#define WORDMARC_HOST_SAVED_MARGINS_H

#include <cstdint>

#include "driver/session.h"

namespace wmhost {

struct DocumentMargins {
  int32_t leftTwips = 0;
  int32_t rightTwips = 9216;  // the module's default: columns 1 and 65
  // The line between them in columns of 144 twips; when the margins say no
  // width (right not right of left), the default line of 64 columns.
  int LineColumns() const;
};

// The margins in the session's saved state now: during an output routine
// call, or between reads.  Before the module has read a format record they
// are its defaults.
DocumentMargins SavedMargins(const Session &session);

}  // namespace wmhost

#endif
