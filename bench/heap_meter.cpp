// malloc, calloc, realloc, free and the aligned forms, defined in the
// executable so that they stand in for the C library's in every library of
// the process, the module included; each forwards to the C library's own
// entry and keeps count of the usable bytes in use.
#include "heap_meter.h"

#include <malloc.h>

#include <cerrno>
#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t n, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *p);
}

namespace {

int64_t g_inUse = 0;
int64_t g_start = 0;
int64_t g_peak = 0;

void *Counted(void *p) {
  if (p != nullptr) {
    g_inUse += static_cast<int64_t>(malloc_usable_size(p));
    if (g_inUse > g_peak) g_peak = g_inUse;
  }
  return p;
}

void Uncount(void *p) {
  if (p != nullptr) g_inUse -= static_cast<int64_t>(malloc_usable_size(p));
}

}  // namespace

namespace wmbench {

void HeapMeterStart() {
  g_start = g_inUse;
  g_peak = g_inUse;
}

int64_t HeapMeterPeak() { return g_peak - g_start; }

}  // namespace wmbench

extern "C" {

void *malloc(size_t size) { return Counted(__libc_malloc(size)); }

void *calloc(size_t n, size_t size) { return Counted(__libc_calloc(n, size)); }

void *realloc(void *p, size_t size) {
  Uncount(p);
  void *q = __libc_realloc(p, size);
  if (q == nullptr && size != 0) {
    Counted(p);  // the old block stays
    return nullptr;
  }
  return Counted(q);
}

void free(void *p) {
  Uncount(p);
  __libc_free(p);
}

void *memalign(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }

void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void **out, size_t alignment, size_t size) {
  if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void *p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"
