// Whether a file the module accepted looks like a sound WordMARC document.
// The module opens any file in which it finds a format record and decodes
// whatever follows, so a cut-off document, random bytes or a program file
// pass as documents; the library judges them from the record framing, the
// content of the first records and the count of characters 0xFFFF, which the
// module emits for bytes it read past the end of the input.
#ifndef WORDMARC_HOST_DAMAGE_CHECK_H
#define WORDMARC_HOST_DAMAGE_CHECK_H

#include <cstdint>
#include <functional>
#include <string>

namespace wmhost {

enum class Damage {
  kNone,
  kEndsInsideRecord,  // a cut-off document: its last record, or an escape, runs past the end
  kForeign,           // the records do not look like those of a document
};

struct DamageReport {
  Damage damage = Damage::kNone;
  std::string detail;   // what gave it away
  int64_t offset = -1;  // where a cut-off document ends inside a record; -1: nowhere in particular
  // "ends inside a record (...)" or "does not look like a WordMARC document (...)".
  std::string Message() const;
};

// byteAt(offset) gives the file's byte at offset (0 to size - 1).  A size
// below 0 stands for a stream that cannot be looked back into: it is judged
// by charsPastEnd alone.
DamageReport CheckDocument(const std::function<int(int64_t)> &byteAt, int64_t size,
                           int64_t charsPastEnd);

}  // namespace wmhost

#endif
