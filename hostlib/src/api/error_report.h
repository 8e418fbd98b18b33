// How the C entry points answer: a WMH_* code, with the message copied into
// the caller's wmh_error on failure, and no exception ever crossing out.
#ifndef WORDMARC_HOST_ERROR_REPORT_H
#define WORDMARC_HOST_ERROR_REPORT_H

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "common/status.h"
#include "wordmarc_host.h"

namespace wmhost {

inline int Report(wmh_error *error, const Status &status) {
  if (error != nullptr && status.code() < 0) {
    error->code = status.code();
    const size_t n = std::min(status.message().size(), sizeof error->message - 1);
    std::memcpy(error->message, status.message().data(), n);
    error->message[n] = '\0';
  }
  return status.code();
}

inline int Report(wmh_error *error, int code, const std::string &message) {
  return Report(error, Status{code, message});
}

// Allocation failures, and anything else thrown inside, end as a result code.
template <typename Body>
int Guarded(wmh_error *error, Body &&body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return Report(error, WMH_ERR_NO_MEMORY, "out of memory");
  } catch (...) {
    return Report(error, WMH_ERR_NO_MEMORY, "an unexpected failure inside the library");
  }
}

}  // namespace wmhost

#endif
