// What the host does at a stop, in bits 1-3 of a script byte of the session
// and differential targets (bits 4-7 the parameter); the seed generator
// writes scripts with them.
#ifndef WORDMARC_FUZZ_SCRIPT_ACTIONS_H
#define WORDMARC_FUZZ_SCRIPT_ACTIONS_H

#include <cstdint>

namespace wmfuzz {

enum Action : uint8_t {
  kNothing = 0,
  kSave = 2,
  kRestore = 3,
  kSeek = 4,
  kSection = 5,
  kForeignState = 6,
  kReopen = 7,
};

}  // namespace wmfuzz

#endif
