// The version text, the information query and the FileInfo record.
#include "interface/module_info.h"

#include <cstddef>
#include <cstring>

// Build stamps in the compiler's forms, "Mmm dd yyyy" and "hh:mm:ss".  A
// reproducible build passes them in, derived from SOURCE_DATE_EPOCH.
#ifndef WORDMARC_BUILD_DATE
#define WORDMARC_BUILD_DATE __DATE__
#endif
#ifndef WORDMARC_BUILD_TIME
#define WORDMARC_BUILD_TIME __TIME__
#endif

namespace wm {

extern const char kVersionBytes[28] = "\0ZAB_VER=8.5.4.7.1808200001";

namespace {

constexpr char kBuildDate[] = WORDMARC_BUILD_DATE;
constexpr char kBuildTime[] = WORDMARC_BUILD_TIME;
static_assert(sizeof kBuildDate == 12, "build date is 11 characters and a NUL");
static_assert(sizeof kBuildTime == 9, "build time is 8 characters and a NUL");

void Put16(void *out, uint16_t value) { std::memcpy(out, &value, sizeof value); }
void Put32(void *out, uint32_t value) { std::memcpy(out, &value, sizeof value); }

}  // namespace

int32_t AnswerInfo(void *out, uint16_t type) {
  switch (type) {
    case WM_INFO_SAVED_STATE_SIZE: Put16(out, WM_SAVED_STATE_SIZE); break;
    case WM_INFO_DECODER_STATE_SIZE: Put16(out, WM_DECODER_STATE_SIZE); break;
    case WM_INFO_TYPE3: Put16(out, 0); break;
    case WM_INFO_TYPE4: Put16(out, 400); break;
    case WM_INFO_TYPE5: Put16(out, 440); break;
    case WM_INFO_TYPE6: Put16(out, 1); break;
    case WM_INFO_MODULE_ID: {
      uint16_t id;
      std::memcpy(&id, &VwWmOverlayId, sizeof id);
      Put16(out, id);
      break;
    }
    case WM_INFO_BUILD_DATE: std::memcpy(out, kBuildDate, sizeof kBuildDate); break;
    case WM_INFO_BUILD_TIME: std::memcpy(out, kBuildTime, sizeof kBuildTime); break;
    case WM_INFO_TYPE10:
    case WM_INFO_TYPE11: Put16(out, 0); break;
    case WM_INFO_BYTE_ORDER: Put32(out, WM_BYTE_ORDER_MARK); break;
    case WM_INFO_TYPE13: Put32(out, 0); break;
    default: return WM_INFO_NOT_ANSWERED;  // 0, and WM_INFO_TYPE_COUNT and above
  }
  return WM_INFO_ANSWERED;
}

static_assert(offsetof(FileInfo, flags) == 4);
static_assert(offsetof(FileInfo, formatName) == 24);

// The host's record may end at byte 32, so a name that a host has made longer
// in the writable identity record is cut to eight characters and its NUL.
void FillFileInfo(FileInfo *info) {
  constexpr uint32_t kFormatId = WM_FORMAT_ID;
  constexpr uint32_t kFlags = WM_FILE_INFO_FLAGS;
  auto *bytes = reinterpret_cast<unsigned char *>(info);
  std::memcpy(bytes + offsetof(FileInfo, formatId), &kFormatId, sizeof kFormatId);
  std::memcpy(bytes + offsetof(FileInfo, flags), &kFlags, sizeof kFlags);
  const std::size_t length = strnlen(VwWmOverlayId.formatName, sizeof info->formatName - 1);
  std::memcpy(bytes + offsetof(FileInfo, formatName), VwWmOverlayId.formatName, length);
  bytes[offsetof(FileInfo, formatName) + length] = 0;
}

}  // namespace wm
