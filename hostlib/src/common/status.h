// The outcome of a library operation: a WMH_* code and, on failure, a
// message of one line that says what went wrong.
#ifndef WORDMARC_HOST_STATUS_H
#define WORDMARC_HOST_STATUS_H

#include <string>
#include <utility>

#include "wordmarc_host.h"

namespace wmhost {

class Status {
 public:
  Status() = default;
  Status(int code, std::string message) : code_(code), message_(std::move(message)) {}
  static Status Ok() { return {}; }

  bool ok() const { return code_ == WMH_OK; }
  int code() const { return code_; }
  const std::string &message() const { return message_; }

 private:
  int code_ = WMH_OK;
  std::string message_;
};

// The message of a file the module's open refused.
inline constexpr const char *kNotADocument = "not a WordMARC document: no format record found";

}  // namespace wmhost

#endif
