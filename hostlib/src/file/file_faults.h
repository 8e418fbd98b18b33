// Fault injection for the file objects: what wmh_file_faults asks a file to
// do wrong (fail a call, place fewer bytes, overstate a count, skew a tell,
// offer another positioning path), decided call by call.
#ifndef WORDMARC_HOST_FILE_FAULTS_H
#define WORDMARC_HOST_FILE_FAULTS_H

#include <cstdint>

#include "common/status.h"
#include "wordmarc_host_testing.h"

namespace wmhost {

class FileFaults {
 public:
  FileFaults() { ApplyPath(); }

  // Refuses settings a file cannot honour; canIgnorePositions: the file
  // keeps its own position (a caller's stream cannot).
  Status Set(const wmh_file_faults &faults, bool canIgnorePositions);
  const wmh_file_faults &settings() const { return faults_; }
  // The overstated bytes counted toward overstate_limit back to none.
  void Restart() { overstated_ = 0; }

  // Read number call (from 1) of wanted bytes.
  void PoisonFirst(void *buffer, uint32_t wanted, uint64_t call) const;
  bool FailsRead(uint64_t call) const {
    return faults_.fail_read_call != 0 &&
           (call == faults_.fail_read_call ||
            (faults_.fail_reads_from_then_on && call > faults_.fail_read_call));
  }
  // What a failed read stores as its count.
  uint32_t failedReadCount() const { return faults_.failed_read_count; }
  // The bytes the read may place.
  uint32_t Allowed(uint32_t wanted) const;
  // The count a read that placed bytes reports.
  uint32_t Reported(uint64_t call, uint32_t wanted, uint32_t placed);

  bool FailsSeek(uint64_t call) const { return call == faults_.fail_seek_call; }
  bool FailsTell(uint64_t call) const { return call == faults_.fail_tell_call; }
  int64_t tellSkew() const { return faults_.tell_skew; }
  bool ignoresPositions() const { return faults_.ignore_positions != 0; }

  // The positioning path: the 64-bit slots offered and the answer to the
  // query for them.
  bool offersSeek64() const { return seek64_; }
  bool offersTell64() const { return tell64_; }
  int32_t queryAnswer() const { return queryAnswer_; }

 private:
  void ApplyPath();

  wmh_file_faults faults_{};
  uint64_t overstated_ = 0;  // toward faults_.overstate_limit
  bool seek64_ = true, tell64_ = true;
  int32_t queryAnswer_ = 0;
};

// query(24)'s "no 64-bit path".
inline constexpr int32_t kQueryAnswerNo = 1;

}  // namespace wmhost

#endif
