// The floor, built as a shared library of its own and loaded with dlopen as
// the module is: its calls of the character routine cross from a loaded
// library into the host executable, as the module's do, which on this
// machine costs more than the same calls made from inside the executable.
#include <cstdint>
#include <vector>

#include "bench_host.h"

extern "C" __attribute__((visibility("default"))) uint64_t WmBenchFloor(
    const std::vector<uint8_t> *doc, uint32_t capacity, wmbench::CharRoutine emit) {
  return wmbench::Floor(*doc, capacity, emit).sink.calls;
}
