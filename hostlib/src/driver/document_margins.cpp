#include "driver/document_margins.h"

#include "common/tab_ruler.h"

namespace wmhost {

int DocumentMargins::LineColumns() const { return LineTwips() / kTwipsPerColumn; }

DocumentMargins DocumentMarginsOf(const WmSavedState &state) {
  // A line shorter than one column is no layout a document could mean.
  if (state.leftMargin < 0 || state.rightMargin - state.leftMargin < kTwipsPerColumn) return {};
  return {state.leftMargin, state.rightMargin, true};
}

DocumentMargins ReadDocumentMargins(const SavedStateReader *reader) {
  WmSavedState state;
  if (reader == nullptr || !reader->ReadSavedState(state)) return {};
  return DocumentMarginsOf(state);
}

}  // namespace wmhost
