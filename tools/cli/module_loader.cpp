/*
 * Opens the filter module as a shared library, checks that its routine table is complete and
 * offers the entries under their proper types. Load is the way to obtain a Module and returns one
 * only when each entry it takes is present, so callers can use entries() without null tests. The
 * version, format and option queries use the same open library, some by looking up a symbol at
 * each call. The destructor closes it, so no entry may be called after the Module is gone.
 */
#include "module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace wmtool {
namespace {

constexpr uint16_t kFullTable = 36;
constexpr int32_t kBufferSizeOption = 112;

// Fn is deduced from the slot, so the cast fits whatever slot is given and the compiler cannot
// notice a wrong index. Each pair of slot and WM_RTN_ index in Load has to be matched by eye.
template <typename Fn>
void Take(Fn &slot, void *entry) {
  slot = reinterpret_cast<Fn>(entry);
}

}  // namespace

// /proc/self/exe leads to the running executable, whatever the current folder or PATH. From
// /opt/w/bin/wordmarc the part up to and including the last slash is kept, giving
// /opt/w/bin/libwordmarc.so. If the link cannot be read the bare name is returned, which Load
// looks for in the current folder.
std::string Module::DefaultPath() {
  char self[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "libwordmarc.so";
  std::string dir(self, static_cast<size_t>(n));
  const size_t slash = dir.rfind('/');
  dir.resize(slash == std::string::npos ? 0 : slash + 1);
  return dir + "libwordmarc.so";
}

// The Module exists before the library is opened, so each early return destroys it and thereby
// closes a handle already taken.
std::unique_ptr<Module> Module::Load(const std::string &path, std::string &error) {
  std::unique_ptr<Module> module(new Module);
  module->path_ = path;
  // A bare name would make dlopen search the library path, not the file named.
  const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves the symbols here, so a missing dependency is reported at loading rather than
  // in the middle of a document. RTLD_LOCAL keeps the module's symbols out of the global scope,
  // which is why lookups go through the handle.
  module->handle_ = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module->handle_ == nullptr) {
    const char *why = dlerror();
    error = "cannot load the module " + path + ": " + (why != nullptr ? why : "unknown reason");
    return nullptr;
  }
  auto getRtns = reinterpret_cast<decltype(&VwGetRtns)>(dlsym(module->handle_, "VwGetRtns"));
  if (getRtns == nullptr) {
    error = "the module " + path + " lacks the entry point VwGetRtns";
    return nullptr;
  }
  // Zeroed first, so that an entry the module does not fill stays null and is caught by the loop
  // below.
  RoutineTable table{};
  getRtns(&table, kFullTable);
  static constexpr const char *kNames[] = {
      "VwStreamOpen", "VwStreamSection", "VwStreamRead", "VwStreamTell", "VwStreamSeek",
      "VwGetInfo",    "VwGetData",       "VwSetData",    "VwLocalUp",    "VwLocalDown",
      "VwAllocProc",  "VwFreeProc",      "VwSetUser",    "VwSetSoRtn"};
  // The index serves both arrays, so kNames must follow the order of the WM_RTN_ values or the
  // message names the wrong entry.
  for (int i = 0; i <= WM_RTN_SET_SO_RTN; ++i) {
    if (table.entries[i] == nullptr) {
      error = "the module " + path + " lacks the entry point " + kNames[i];
      return nullptr;
    }
  }
  ModuleEntries &e = module->entries_;
  Take(e.streamOpen, table.entries[WM_RTN_STREAM_OPEN]);
  Take(e.streamSection, table.entries[WM_RTN_STREAM_SECTION]);
  Take(e.streamRead, table.entries[WM_RTN_STREAM_READ]);
  Take(e.streamTell, table.entries[WM_RTN_STREAM_TELL]);
  Take(e.streamSeek, table.entries[WM_RTN_STREAM_SEEK]);
  Take(e.getInfo, table.entries[WM_RTN_GET_INFO]);
  Take(e.getData, table.entries[WM_RTN_GET_DATA]);
  Take(e.setData, table.entries[WM_RTN_SET_DATA]);
  Take(e.localUp, table.entries[WM_RTN_LOCAL_UP]);
  Take(e.localDown, table.entries[WM_RTN_LOCAL_DOWN]);
  Take(e.allocProc, table.entries[WM_RTN_ALLOC_PROC]);
  Take(e.freeProc, table.entries[WM_RTN_FREE_PROC]);
  Take(e.setUser, table.entries[WM_RTN_SET_USER]);
  Take(e.setSoRtn, table.entries[WM_RTN_SET_SO_RTN]);
  return module;
}

Module::~Module() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::string Module::VersionText() const {
  auto *pointer = static_cast<const char *const *>(dlsym(handle_, "version"));
  if (pointer == nullptr || *pointer == nullptr) return "unknown";
  // The pointer addresses a NUL byte; the text follows directly behind it.
  const char *text = *pointer;
  // A text without the leading NUL is accepted as well: a NUL followed by "2.1" and plain "2.1"
  // both give "2.1".
  return text[0] == '\0' ? std::string(text + 1) : std::string(text);
}

int Module::ModuleId() const {
  uint16_t id = 0;
  // The id is 16 bits wide and unsigned, so -1 cannot be confused with a real one.
  return entries_.getInfo(&id, WM_INFO_MODULE_ID) == 1 ? id : -1;
}

std::string Module::BuildStamp() const {
  char date[12] = {};
  char time[9] = {};
  if (entries_.getInfo(date, WM_INFO_BUILD_DATE) != 1) return "unknown";
  if (entries_.getInfo(time, WM_INFO_BUILD_TIME) != 1) return date;
  return std::string(date, strnlen(date, sizeof date)) + " " +
         std::string(time, strnlen(time, sizeof time));
}

std::string Module::FormatName() const {
  auto *id = static_cast<const WmOverlayId *>(dlsym(handle_, "VwWmOverlayId"));
  if (id == nullptr) return "unknown";
  // The name may fill its field completely without a NUL; strnlen stops at the end of the field.
  return std::string(id->formatName, strnlen(id->formatName, sizeof id->formatName));
}

int Module::FormatId() const {
  auto *id = static_cast<const WmOverlayId *>(dlsym(handle_, "VwWmOverlayId"));
  return id == nullptr ? -1 : id->formatId;
}

bool Module::SetBufferSizeKb(uint32_t kilobytes, std::string &error) const {
  // Looked up through the module's handle: the option library it depends on.
  using SetOption = void (*)(int32_t, const void *, int32_t);
  auto set = reinterpret_cast<SetOption>(dlsym(handle_, "UTSetGlobalOption"));
  if (set == nullptr) {
    error = "the option library of the module " + path_ + " lacks UTSetGlobalOption";
    return false;
  }
  set(kBufferSizeOption, &kilobytes, sizeof kilobytes);
  // The option call returns nothing, so true says that the value was handed over, not that it was
  // accepted.
  return true;
}

}  // namespace wmtool
