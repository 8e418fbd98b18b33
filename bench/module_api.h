// A build of the module loaded with dlopen (RTLD_LOCAL), its entry points
// looked up in that handle alone, so that two builds can be driven side by
// side in one process.
#ifndef WORDMARC_BENCH_MODULE_API_H
#define WORDMARC_BENCH_MODULE_API_H

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "wordmarc.h"

namespace wmbench {

// Owns one dlopen handle and the functions found through it. Call Load, then use the pointers only
// while ok() holds and this object lives.
struct ModuleApi {
  void *handle = nullptr;
  std::string path;
  std::string error;  // why Load failed

  // decltype takes just the signature from wordmarc.h and never evaluates the name, so these
  // members need no link against a module.
  decltype(&VwAllocProc) allocProc = nullptr;
  decltype(&VwFreeProc) freeProc = nullptr;
  decltype(&VwLocalUp) localUp = nullptr;
  decltype(&VwLocalDown) localDown = nullptr;
  decltype(&VwSetSoRtn) setSoRtn = nullptr;
  decltype(&VwSetUser) setUser = nullptr;
  decltype(&VwStreamOpen) streamOpen = nullptr;
  decltype(&VwStreamSection) streamSection = nullptr;
  decltype(&VwStreamRead) streamRead = nullptr;
  decltype(&VwStreamTell) streamTell = nullptr;
  decltype(&VwStreamSeek) streamSeek = nullptr;
  decltype(&VwGetData) getData = nullptr;
  decltype(&VwSetData) setData = nullptr;

  bool ok() const { return handle != nullptr; }

  bool Load(const std::string &libraryPath) {
    path = libraryPath;
    // RTLD_NOW makes unresolved symbols fail here instead of at a first call in the middle of a
    // run.
    handle = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      error = dlerror();
      return false;
    }
    // The chain stops at the first missing name, which is the one error reports.
    bool all = Find(allocProc, "VwAllocProc") && Find(freeProc, "VwFreeProc") &&
               Find(localUp, "VwLocalUp") && Find(localDown, "VwLocalDown") &&
               Find(setSoRtn, "VwSetSoRtn") && Find(setUser, "VwSetUser") &&
               Find(streamOpen, "VwStreamOpen") && Find(streamSection, "VwStreamSection") &&
               Find(streamRead, "VwStreamRead") && Find(streamTell, "VwStreamTell") &&
               Find(streamSeek, "VwStreamSeek") && Find(getData, "VwGetData") &&
               Find(setData, "VwSetData");
    if (!all) {
      // Pointers found before the failure keep their old values, so test ok(), not a single
      // pointer.
      dlclose(handle);
      handle = nullptr;
    }
    return all;
  }

  ModuleApi() = default;
  // A copy would close the same handle a second time.
  ModuleApi(const ModuleApi &) = delete;
  ModuleApi &operator=(const ModuleApi &) = delete;
  ~ModuleApi() {
    if (handle != nullptr) dlclose(handle);
  }

 private:
  template <typename Fn>
  bool Find(Fn &fn, const char *name) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (fn == nullptr) error = std::string("missing ") + name;
    return fn != nullptr;
  }
};

// The directory of the running executable: the module builds sit beside it.
inline std::string ExecutableDirectory() {
  char path[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<size_t>(n));
  const size_t slash = p.rfind('/');
  // /opt/wm/bench gives /opt/wm, without a trailing slash; callers add their own.
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

}  // namespace wmbench

#endif
