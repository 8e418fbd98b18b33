// The log of the calls the module makes on a file, kept when asked for.
#ifndef WORDMARC_HOST_CALL_LOG_H
#define WORDMARC_HOST_CALL_LOG_H

#include <string>
#include <vector>

#include "wordmarc_host_testing.h"

namespace wmhost {

class CallLog {
 public:
  // Turning it on starts a new log.
  void Enable(bool enable) {
    on_ = enable;
    if (enable) calls_.clear();
  }
  bool on() const { return on_; }
  void Add(const wmh_file_call &call);
  void Clear() { calls_.clear(); }
  const std::vector<wmh_file_call> &calls() const { return calls_; }

 private:
  bool on_ = false;
  std::vector<wmh_file_call> calls_;
};

// The log entry as "read(2048) -> 100 = 0" and the like.
std::string CallText(const wmh_file_call &call);

}  // namespace wmhost

#endif
