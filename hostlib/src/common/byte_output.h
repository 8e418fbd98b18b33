// Where a converter's bytes go.
#ifndef WORDMARC_HOST_BYTE_OUTPUT_H
#define WORDMARC_HOST_BYTE_OUTPUT_H

#include <cstddef>

namespace wmhost {

// Write returns false when the bytes could not be taken; the converter then
// stops and reports the failure.
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  virtual bool Write(const char *bytes, size_t count) = 0;
};

}  // namespace wmhost

#endif
