// The document's margins: the first two columns of its format record's
// column list, which the module keeps in its saved state (leftMargin,
// rightMargin) and reports through no output routine.  Every output that
// lays out lines reads them here, so that all of them give a line the same
// length.
#ifndef WORDMARC_HOST_DOCUMENT_MARGINS_H
#define WORDMARC_HOST_DOCUMENT_MARGINS_H

#include <cstdint>

#include "common/sink.h"

namespace wmhost {

struct DocumentMargins {
  int32_t leftTwips = 0;
  // The module's value before any format record sets one: column 65.
  int32_t rightTwips = 9216;
  // False when there was no state to read or it holds no line (the right
  // margin not right of the left one): the defaults stand.
  bool fromDocument = false;

  int32_t LineTwips() const { return rightTwips - leftTwips; }
  // Whole columns of 144 twips on a line.
  int LineColumns() const;
  bool operator==(const DocumentMargins &) const = default;
};

// The margins in state; the defaults when it holds no line.
DocumentMargins DocumentMarginsOf(const WmSavedState &state);
// The margins as the module holds them during the current call, read
// through the driver's reader; the defaults without one.
DocumentMargins ReadDocumentMargins(const SavedStateReader *reader);

}  // namespace wmhost

#endif
