// A small, thread-safe store of global options by number.
#include "host_options.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Option values are copied into fixed-size entries of one map, and a single mutex guards every
// lookup and change, so a caller's buffer is needed only during the call.
constexpr int32_t kMaxValue = 16;

struct Value {
  unsigned char bytes[kMaxValue];
  int32_t size;
};

std::mutex g_mutex;
// Built on first use, so an option can be set even while other static objects are still being
// initialized.
std::map<int32_t, Value> &Store() {
  static std::map<int32_t, Value> store;
  return store;
}
std::atomic<int32_t> g_calls{0};

}  // namespace

extern "C" {

int32_t UTGetGlobalOption(int32_t option, void *answer, int32_t *size) {
  ++g_calls;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto found = Store().find(option);
  if (found == Store().end()) return -1;
  // With *size 4 and a stored value of 16 bytes, 4 bytes are copied and *size becomes 16; a null
  // size means the answer has room for 16.
  int32_t room = size != nullptr ? *size : kMaxValue;
  int32_t n = found->second.size < room ? found->second.size : room;
  if (n > 0 && answer != nullptr) std::memcpy(answer, found->second.bytes, n);
  if (size != nullptr) *size = found->second.size;
  return 0;
}

void UTSetGlobalOption(int32_t option, const void *value, int32_t size) {
  Value v{};
  // A size of 40 is stored as 16 and a negative one as 0.
  v.size = size < 0 ? 0 : (size > kMaxValue ? kMaxValue : size);
  if (value != nullptr) std::memcpy(v.bytes, value, v.size);
  std::lock_guard<std::mutex> lock(g_mutex);
  Store()[option] = v;
}

void UTClearGlobalOption(int32_t option) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Store().erase(option);
}

void UTSetBufferSizeKb(uint32_t kilobytes) {
  UTSetGlobalOption(WM_OPTION_BUFFER_KB, &kilobytes, sizeof kilobytes);
}

int32_t UTGetGlobalOptionCalls(void) { return g_calls.load(); }

void UTClearAllGlobalOptions(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Store().clear();
  g_calls = 0;
}

}  // extern "C"
