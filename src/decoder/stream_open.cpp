// Document open and the module's identity record.
#include <cstring>

#include "decoder/chunk.h"

extern "C" {

// Identifier 1018, format 120, name "WORDMARC"; writable, initialised data.
WmOverlayId VwWmOverlayId = {1018, 120, "WORDMARC", {}};

}  // extern "C"

static_assert(sizeof(WmOverlayId) == 360);
static_assert(offsetof(WmOverlayId, formatId) == 2);
static_assert(offsetof(WmOverlayId, formatName) == 3);

namespace wm {
namespace {

constexpr uint32_t kFormatId = 120;
constexpr uint32_t kFileInfoFlags = 0x00010100;
constexpr uint16_t kFormatEscapeCode = 2;
constexpr int32_t kNotADocument = 9;

// Writes bytes 0-7 and the name at byte 24, and nothing else of the record.
// The host's record may end at byte 32, so a name that a host has made longer
// in the writable identity record is cut to eight characters and its NUL.
void FillFileInfo(FileInfo *info) {
  auto *bytes = reinterpret_cast<unsigned char *>(info);
  std::memcpy(bytes + 0, &kFormatId, 4);
  std::memcpy(bytes + 4, &kFileInfoFlags, 4);
  const std::size_t length = strnlen(VwWmOverlayId.formatName, sizeof info->formatName - 1);
  std::memcpy(bytes + 24, VwWmOverlayId.formatName, length);
  bytes[24 + length] = 0;
}

}  // namespace
}  // namespace wm

static_assert(offsetof(FileInfo, formatName) == 24);

extern "C" int32_t VwStreamOpen(InputStream *stream, intptr_t, intptr_t, FileInfo *info,
                                ProcBlock *proc) {
  using namespace wm;
  if (info != nullptr) FillFileInfo(info);
  if (proc == nullptr) return kNotADocument;
  DecoderState &st = proc->state;
  ResetDecoderState(st);
  if (stream == nullptr) return kNotADocument;
  // Scan for the format escape, passing over the parameters of other escapes.
  for (;;) {
    uint16_t code = 0;
    int16_t length = 0;
    const int token = RecordGetToken(stream, st, &code, &length);
    if (token == kEndOfInput) return kNotADocument;
    if (token != kEscapeByte) continue;
    if (code == kFormatEscapeCode) break;
    RecordSkip(stream, st, length - 1);
  }
  st.formatPos = StreamPosition(stream) - 5;
  StreamSeekTo(stream, 0, kSeekSet);
  return 0;
}
