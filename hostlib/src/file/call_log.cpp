/*
 * Appends file calls to the log and puts one into words for a reader, so that a seek with a = 2, b
 * = -5 and result 0 becomes "seek(2, -5) = 0".
 */
#include "file/call_log.h"

namespace wmhost {

// Out of line: the slots call it only while logging.
void CallLog::Add(const wmh_file_call &call) { calls_.push_back(call); }

std::string CallText(const wmh_file_call &call) {
  const std::string a = std::to_string(call.a), b = std::to_string(call.b);
  const std::string result = " = " + std::to_string(call.result);
  switch (call.kind) {
    case WMH_FILE_READ: return "read(" + a + ") -> " + b + result;
    case WMH_FILE_SEEK: return "seek(" + a + ", " + b + ")" + result;
    case WMH_FILE_SEEK64: return "seek64(" + a + ", " + b + ")" + result;
    case WMH_FILE_TELL: return "tell -> " + b + result;
    case WMH_FILE_TELL64: return "tell64 -> " + b;
    case WMH_FILE_QUERY: return "query(" + a + ")" + result;
  }
  // A kind not listed above gives a question mark instead of an error.
  return "?";
}

}  // namespace wmhost
