// What every function of the C interface shares: results reported into the
// caller's wmh_error, exceptions turned into result codes, strings copied
// out as snprintf does, and structs that carry their own size copied in and
// out as far as both sides know them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "common/status.h"
#include "wordmarc_host.h"

namespace wmhapi {

inline int Report(wmh_error *error, const wmhost::Status &status) {
  if (error != nullptr && status.code() < 0) {
    error->code = status.code();
    const size_t n = std::min(status.message().size(), sizeof error->message - 1);
    std::memcpy(error->message, status.message().data(), n);
    error->message[n] = '\0';
  }
  return status.code();
}

inline int Report(wmh_error *error, int code, const std::string &message) {
  return Report(error, wmhost::Status{code, message});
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

inline size_t CopyOut(const std::string &text, char *buffer, size_t size) {
  if (buffer != nullptr && size != 0) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size();
}

// The size of each sized struct in version 1.0, which struct_size 0 stands
// for.  A struct that grows keeps its entry here: only the new size changes.
template <typename T>
constexpr size_t SizeInVersion1 = sizeof(T);

// The caller's struct, as far as it reaches, over the defaults (zero).
// Bytes of a newer, larger struct that this library does not know must be
// zero: a caller that set a field the library lacks would be ignored.
template <typename T>
wmhost::Status SizedIn(const T *in, T &out, const char *what) {
  out = T{};
  if (in == nullptr) return wmhost::Status::Ok();
  const size_t size = in->struct_size == 0 ? SizeInVersion1<T> : in->struct_size;
  if (size < sizeof in->struct_size)
    return {WMH_ERR_ARGUMENT, std::string(what) + ": struct_size too small"};
  const auto *bytes = reinterpret_cast<const unsigned char *>(in);
  for (size_t at = sizeof(T); at < size; ++at) {
    if (bytes[at] != 0) {
      return {WMH_ERR_UNSUPPORTED,
              std::string(what) + ": fields of a newer library version are set"};
    }
  }
  std::memcpy(static_cast<void *>(&out), in, std::min(size, sizeof(T)));
  out.struct_size = sizeof(T);
  return wmhost::Status::Ok();
}

// Fills the caller's struct as far as it reaches, struct_size kept.
template <typename T>
void SizedOut(T *out, const T &value) {
  if (out == nullptr) return;
  const uint32_t caller = out->struct_size;
  if (caller != 0 && caller < sizeof out->struct_size) return;
  const size_t size = caller == 0 ? SizeInVersion1<T> : std::min<size_t>(caller, sizeof(T));
  std::memcpy(static_cast<void *>(out), &value, size);
  out->struct_size = caller;
}

}  // namespace wmhapi
