/*
 * Finds the filter module and loads it with dlopen, or takes it from a structure of linked-in
 * entries, and fills a Module with typed entry points. Load and Wrap both go through TakeEntries,
 * which has the module fill its table and refuses it if a required entry is null. The caller's
 * pointer is set only after that has succeeded; until then a local unique_ptr owns the half-built
 * Module, whose destructor closes the handle. The query methods call the entries without checking
 * them again, relying on that earlier refusal.
 */
#include "module/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#ifndef WMH_INSTALLED_MODULE_PATH
#define WMH_INSTALLED_MODULE_PATH "libwordmarc.so"
#endif

namespace wmhost {
namespace {

constexpr uint16_t kFullTable = WM_RTNS_ENTRY_COUNT;
constexpr const char *kModuleFile = "libwordmarc.so";

// Keeps the closing slash so that a file name can be appended directly: "/opt/wm/host" gives
// "/opt/wm/". Without a slash the result is empty, which callers take as unknown.
std::string DirectoryOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExecutablePath() {
  char self[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the count it returns.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n <= 0 ? std::string() : std::string(self, static_cast<size_t>(n));
}

// Relative entries of the installed search list count from the directory of
// the object this code was linked into: the host library, or the program.
void Anchor() {}
// The address of Anchor tells dladdr which loaded object to name. For the main program that name
// can be the one it was started with; without a slash it says nothing about the folder, so the
// path of the executable is used.
std::string CodeDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&Anchor), &info) != 0 && info.dli_fname != nullptr) {
    char resolved[PATH_MAX];
    if (std::strchr(info.dli_fname, '/') != nullptr && realpath(info.dli_fname, resolved)) {
      return DirectoryOf(resolved);
    }
  }
  return DirectoryOf(ExecutablePath());
}

std::vector<std::string> InstalledCandidates() {
  std::vector<std::string> candidates;
  const std::string list = WMH_INSTALLED_MODULE_PATH;
  size_t start = 0;
  // With the code in /opt/x/, the list "/a/m.so:lib/m.so" gives /a/m.so and /opt/x/lib/m.so. Empty
  // entries are dropped. After the last entry start is one past the size, which ends the loop.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    // A relative entry needs the code's own folder; without it (no /proc) it
    // would count from the working directory, which is not ours to trust.
    if (!entry.empty() && entry[0] == '/') {
      candidates.push_back(entry);
    } else if (!entry.empty() && !CodeDirectory().empty()) {
      candidates.push_back(CodeDirectory() + entry);
    }
    start = end + 1;
  }
  return candidates;
}

// The type of the slot alone decides the cast and nothing checks it, so a slot must be declared
// with the very signature the module gives that entry.
template <typename Fn>
void Take(Fn &slot, void *entry) {
  slot = reinterpret_cast<Fn>(entry);
}

// dlsym returns the address of the exported variable, which is itself a pointer; hence two levels,
// either of which may be null.
std::string VersionBehind(const char *const *pointer) {
  if (pointer == nullptr || *pointer == nullptr) return "unknown";
  // The pointer addresses a NUL byte; the text follows directly behind it.
  const char *text = *pointer;
  return text[0] == '\0' ? std::string(text + 1) : std::string(text);
}

}  // namespace

const char *Module::InstalledPath() { return WMH_INSTALLED_MODULE_PATH; }

std::string Module::BesideExecutable() {
  const std::string directory = DirectoryOf(ExecutablePath());
  return directory.empty() ? std::string() : directory + kModuleFile;
}

// A path that was asked for is used as it stands, with no fallback. Only an empty one starts the
// search, in which the first existing installed candidate wins.
Status Module::Load(const std::string &requested, std::unique_ptr<Module> &module) {
  std::string path = requested;
  std::string notFound;
  if (path.empty()) {
    path = BesideExecutable();
    if (path.empty() || access(path.c_str(), F_OK) != 0) {
      std::string tried;
      for (const std::string &candidate : InstalledCandidates()) {
        if (access(candidate.c_str(), F_OK) == 0) {
          path = candidate;
          tried.clear();
          break;
        }
        tried += (tried.empty() ? "" : ", ") + candidate;
      }
      // tried is left over only when each candidate was missing. Unless it is empty, path still
      // names the place beside the executable, so dlopen gives the reason for that one and this
      // text adds the others.
      if (!tried.empty()) notFound = "; not at the installed place either (" + tried + ")";
    }
    if (path.empty()) {
      return {WMH_ERR_MODULE,
              "cannot find the module: the program's own folder is unknown" + notFound};
    }
  }
  std::unique_ptr<Module> loaded(new Module);
  loaded->path_ = path;
  // A bare name would make dlopen search the library path, not the file named.
  const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL keeps
  // the module's symbols from serving objects loaded later, so two builds do not mix.
  loaded->handle_ = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (loaded->handle_ == nullptr) {
    const char *why = dlerror();
    return {WMH_ERR_MODULE, "cannot load the module " + path + ": " +
                                (why != nullptr ? why : "unknown reason") + notFound};
  }
  auto getRtns = reinterpret_cast<decltype(&VwGetRtns)>(dlsym(loaded->handle_, "VwGetRtns"));
  if (getRtns == nullptr) {
    return {WMH_ERR_MODULE, "the module " + path + " lacks the entry point VwGetRtns"};
  }
  const Status taken = loaded->TakeEntries(getRtns);
  if (!taken.ok()) return taken;
  void *h = loaded->handle_;
  // From here on nothing is required: a missing symbol leaves "unknown" or null, and the methods
  // that use these members test for it.
  loaded->versionText_ = VersionBehind(static_cast<const char *const *>(dlsym(h, "version")));
  loaded->overlayId_ = static_cast<const WmOverlayId *>(dlsym(h, "VwWmOverlayId"));
  // Looked up through the module's handle: the option library it depends on.
  Take(loaded->setOption_, dlsym(h, "UTSetGlobalOption"));
  Take(loaded->clearOption_, dlsym(h, "UTClearGlobalOption"));
  module = std::move(loaded);
  return Status::Ok();
}

Status Module::Wrap(const wmh_static_module &entries, std::unique_ptr<Module> &module) {
  if (entries.get_rtns == nullptr) return {WMH_ERR_ARGUMENT, "a linked-in module needs get_rtns"};
  // handle_ stays null for a linked-in module, so the destructor has nothing to close.
  std::unique_ptr<Module> wrapped(new Module);
  wrapped->path_ = entries.name != nullptr ? entries.name : "(linked in)";
  // The header types the entry's table as void * so as to need none of the
  // module's types: called with the type the module defines it with.
  const Status taken =
      wrapped->TakeEntries(reinterpret_cast<void (*)(RoutineTable *, uint16_t)>(entries.get_rtns));
  if (!taken.ok()) return taken;
  wrapped->versionText_ = VersionBehind(entries.version);
  wrapped->overlayId_ = static_cast<const WmOverlayId *>(entries.overlay_id);
  wrapped->setOption_ = entries.set_option;
  wrapped->clearOption_ = entries.clear_option;
  module = std::move(wrapped);
  return Status::Ok();
}

Status Module::TakeEntries(void (*getRtns)(RoutineTable *, uint16_t)) {
  getRtns(&table_, kFullTable);
  // Indexed by the same numbers as the table, so the names must follow the order of the WM_RTN_
  // constants. table_ starts zeroed, so an entry the module does not fill stays null and is
  // reported by its name.
  static constexpr const char *kNames[] = {
      "VwStreamOpen", "VwStreamSection", "VwStreamRead", "VwStreamTell", "VwStreamSeek",
      "VwGetInfo",    "VwGetData",       "VwSetData",    "VwLocalUp",    "VwLocalDown",
      "VwAllocProc",  "VwFreeProc",      "VwSetUser",    "VwSetSoRtn"};
  for (int i = 0; i <= WM_RTN_SET_SO_RTN; ++i) {
    if (table_.entries[i] == nullptr) {
      return {WMH_ERR_MODULE, "the module " + path_ + " lacks the entry point " + kNames[i]};
    }
  }
  ModuleEntries &e = entries_;
  Take(e.streamOpen, table_.entries[WM_RTN_STREAM_OPEN]);
  Take(e.streamSection, table_.entries[WM_RTN_STREAM_SECTION]);
  Take(e.streamRead, table_.entries[WM_RTN_STREAM_READ]);
  Take(e.streamTell, table_.entries[WM_RTN_STREAM_TELL]);
  Take(e.streamSeek, table_.entries[WM_RTN_STREAM_SEEK]);
  Take(e.getInfo, table_.entries[WM_RTN_GET_INFO]);
  Take(e.getData, table_.entries[WM_RTN_GET_DATA]);
  Take(e.setData, table_.entries[WM_RTN_SET_DATA]);
  Take(e.localUp, table_.entries[WM_RTN_LOCAL_UP]);
  Take(e.localDown, table_.entries[WM_RTN_LOCAL_DOWN]);
  Take(e.allocProc, table_.entries[WM_RTN_ALLOC_PROC]);
  Take(e.freeProc, table_.entries[WM_RTN_FREE_PROC]);
  Take(e.setUser, table_.entries[WM_RTN_SET_USER]);
  Take(e.setSoRtn, table_.entries[WM_RTN_SET_SO_RTN]);
  return Status::Ok();
}

// The entry points and overlayId_ point into the loaded image, so they must not be used once the
// Module is gone.
Module::~Module() {
  if (handle_ != nullptr) dlclose(handle_);
}

int Module::ModuleId() const {
  uint16_t id = 0;
  return entries_.getInfo(&id, WM_INFO_MODULE_ID) == WM_INFO_ANSWERED ? id : -1;
}

std::string Module::BuildStamp() const {
  // Room for eleven characters of date and eight of time, each with its NUL.
  char date[12] = {};
  char time[9] = {};
  if (entries_.getInfo(date, WM_INFO_BUILD_DATE) != WM_INFO_ANSWERED) return "unknown";
  if (entries_.getInfo(time, WM_INFO_BUILD_TIME) != WM_INFO_ANSWERED) return date;
  return std::string(date, strnlen(date, sizeof date)) + " " +
         std::string(time, strnlen(time, sizeof time));
}

std::string Module::FormatName() const {
  if (overlayId_ == nullptr) return "unknown";
  // The length is bounded by the size of the field, so a name that fills it needs no NUL.
  return std::string(overlayId_->formatName,
                     strnlen(overlayId_->formatName, sizeof overlayId_->formatName));
}

int Module::FormatId() const { return overlayId_ == nullptr ? -1 : overlayId_->formatId; }

Status Module::SetBufferSizeKb(uint32_t kilobytes) const {
  // Zero needs only the clearing call and any other size only the setting one, so each is tested
  // just where it is used.
  if (kilobytes == 0) {
    if (clearOption_ == nullptr) {
      return {WMH_ERR_MODULE,
              "the option library of the module " + path_ + " lacks UTClearGlobalOption"};
    }
    clearOption_(WM_OPTION_BUFFER_KB);
    return Status::Ok();
  }
  if (setOption_ == nullptr) {
    return {WMH_ERR_MODULE,
            "the option library of the module " + path_ + " lacks UTSetGlobalOption"};
  }
  setOption_(WM_OPTION_BUFFER_KB, &kilobytes, sizeof kilobytes);
  return Status::Ok();
}

}  // namespace wmhost
