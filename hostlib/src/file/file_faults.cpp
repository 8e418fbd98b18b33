/*
 * Turns the requested fault settings into the answers a file object asks for around each call. Set
 * checks the settings before storing them and then has ApplyPath derive the positioning path, so
 * refused settings leave the earlier ones in force. Of the helpers used during a read, only
 * Reported changes state: it keeps the running total that is held against overstate_limit.
 */
#include "file/file_faults.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace wmhost {

void FileFaults::ApplyPath() {
  seek64_ = tell64_ = true;
  queryAnswer_ = 0;
  switch (faults_.path) {
    case WMH_PATH_32:
      queryAnswer_ = kQueryAnswerNo;
      seek64_ = tell64_ = false;
      break;
    case WMH_PATH_CUSTOM:
      queryAnswer_ = faults_.query_answer;
      seek64_ = faults_.offer_seek64 != 0;
      tell64_ = faults_.offer_tell64 != 0;
      break;
    default: break;  // as made, and WMH_PATH_64: the 64-bit pair
  }
}

Status FileFaults::Set(const wmh_file_faults &faults, bool canIgnorePositions) {
  if (faults.path < WMH_PATH_AS_MADE || faults.path > WMH_PATH_CUSTOM) {
    return {WMH_ERR_ARGUMENT, "unknown positioning path " + std::to_string(faults.path)};
  }
  if (faults.ignore_positions != 0 && !canIgnorePositions) {
    return {WMH_ERR_ARGUMENT, "a caller's stream cannot ignore positions"};
  }
  if (faults.poison_byte < 0 || faults.poison_byte > 256) {
    return {WMH_ERR_ARGUMENT, "poison_byte is 0 (none) or a byte value plus 1"};
  }
  faults_ = faults;
  ApplyPath();
  return Status::Ok();
}

void FileFaults::PoisonFirst(void *buffer, uint32_t wanted, uint64_t call) const {
  // The module always asks for its whole buffer: filling all of it once
  // shows a buffer smaller than asked for at once under a memory checker.
  if (call == 1 && faults_.poison_byte != 0) std::memset(buffer, faults_.poison_byte - 1, wanted);
}

uint32_t FileFaults::Allowed(uint32_t wanted) const {
  return faults_.max_read_bytes != 0 ? std::min(wanted, faults_.max_read_bytes) : wanted;
}

uint32_t FileFaults::Reported(uint64_t call, uint32_t wanted, uint32_t placed) {
  uint32_t reported = placed;
  // The total is tested before this read adds to it, so the last overstatement may carry it past
  // the limit.
  const bool withinLimit = faults_.overstate_limit == 0 || overstated_ < faults_.overstate_limit;
  if (withinLimit &&
      (call == faults_.overstate_read_call || (faults_.overstate_every_read && placed != 0))) {
    reported += faults_.overstate_by;
    // Only the part that would still fit in the buffer counts: with wanted 100, placed 96 and
    // overstate_by 10, the read reports 106 and adds 4.
    overstated_ += std::min<uint64_t>(faults_.overstate_by, wanted - placed);
  }
  return reported;
}

}  // namespace wmhost
