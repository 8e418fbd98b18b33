// Version text and the information query.
#include <cstring>

#include "decoder/decoder_state.h"
#include "wordmarc.h"

// Build stamps in the compiler's forms, "Mmm dd yyyy" and "hh:mm:ss".  A
// reproducible build passes them in, derived from SOURCE_DATE_EPOCH.
#ifndef WORDMARC_BUILD_DATE
#define WORDMARC_BUILD_DATE __DATE__
#endif
#ifndef WORDMARC_BUILD_TIME
#define WORDMARC_BUILD_TIME __TIME__
#endif

namespace {

// A NUL, the version text, its NUL: the exported pointer addresses the first NUL.
constexpr char kVersionBytes[] = "\0ZAB_VER=8.5.4.7.1808200001";
static_assert(sizeof kVersionBytes == 28);

constexpr char kBuildDate[] = WORDMARC_BUILD_DATE;
constexpr char kBuildTime[] = WORDMARC_BUILD_TIME;
static_assert(sizeof kBuildDate == 12, "build date is 11 characters and a NUL");
static_assert(sizeof kBuildTime == 9, "build time is 8 characters and a NUL");

void Put16(void *out, uint16_t value) { std::memcpy(out, &value, sizeof value); }
void Put32(void *out, uint32_t value) { std::memcpy(out, &value, sizeof value); }

}  // namespace

extern "C" {

const char *version = kVersionBytes;

int32_t VwGetInfo(void *out, uint16_t type) {
  if (out == nullptr) return 0;
  switch (type) {
    case WM_INFO_SAVED_STATE_SIZE: Put16(out, WM_SAVED_STATE_SIZE); return 1;
    case WM_INFO_DECODER_STATE_SIZE: Put16(out, WM_DECODER_STATE_SIZE); return 1;
    case 3: Put16(out, 0); return 1;
    case 4: Put16(out, 400); return 1;
    case 5: Put16(out, 440); return 1;
    case 6: Put16(out, 1); return 1;
    case WM_INFO_MODULE_ID: {
      uint16_t id;
      std::memcpy(&id, &VwWmOverlayId, sizeof id);
      Put16(out, id);
      return 1;
    }
    case WM_INFO_BUILD_DATE: std::memcpy(out, kBuildDate, sizeof kBuildDate); return 1;
    case WM_INFO_BUILD_TIME: std::memcpy(out, kBuildTime, sizeof kBuildTime); return 1;
    case 10:
    case 11: Put16(out, 0); return 1;
    case WM_INFO_BYTE_ORDER: Put32(out, 0x12345678); return 1;
    case 13: Put32(out, 0); return 1;
    default: return 0;  // 0, and 14 and above
  }
}

}  // extern "C"
