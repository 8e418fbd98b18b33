/*
 * Reads the margins from the module's saved state and turns their distance into whole columns.
 */
#include "driver/saved_margins.h"

#include "common/tab_ruler.h"

namespace wmhost {
namespace {
constexpr int kDefaultLineColumns = 64;
}

int DocumentMargins::LineColumns() const {
  // Subtracted in 64 bits, as the difference can overflow 32; by default, 9216 / 144 gives 64.
  const int64_t columns = (int64_t{rightTwips} - leftTwips) / kTwipsPerColumn;
  if (columns <= 0) return kDefaultLineColumns;
  return columns > 100000 ? 100000 : static_cast<int>(columns);
}

DocumentMargins SavedMargins(const Session &session) {
  if (session.proc() == nullptr) return {};
  WmSavedState state{};
  session.entries().getData(&state, session.proc());
  return {state.leftMargin, state.rightMargin};
}

}  // namespace wmhost
