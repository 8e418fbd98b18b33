// A build of the filter module: loaded with dlopen (its own handle, so that
// two builds can live side by side in one process) or linked in, its entry
// points taken from the table VwGetRtns fills, as a host engine does.
#ifndef WORDMARC_HOST_MODULE_H
#define WORDMARC_HOST_MODULE_H

#include <cstdint>
#include <memory>
#include <string>

#include "common/status.h"
#include "wordmarc.h"
#include "wordmarc_host.h"

namespace wmhost {

struct ModuleEntries {
  decltype(&VwStreamOpen) streamOpen = nullptr;
  decltype(&VwStreamSection) streamSection = nullptr;
  decltype(&VwStreamRead) streamRead = nullptr;
  decltype(&VwStreamTell) streamTell = nullptr;
  decltype(&VwStreamSeek) streamSeek = nullptr;
  decltype(&VwGetInfo) getInfo = nullptr;
  decltype(&VwGetData) getData = nullptr;
  decltype(&VwSetData) setData = nullptr;
  decltype(&VwLocalUp) localUp = nullptr;
  decltype(&VwLocalDown) localDown = nullptr;
  decltype(&VwAllocProc) allocProc = nullptr;
  decltype(&VwFreeProc) freeProc = nullptr;
  decltype(&VwSetUser) setUser = nullptr;
  decltype(&VwSetSoRtn) setSoRtn = nullptr;
};

class Module {
 public:
  // path empty: the module beside the running executable, else the installed
  // one (InstalledPath).  On failure module stays null.
  static Status Load(const std::string &path, std::unique_ptr<Module> &module);
  static Status Wrap(const wmh_static_module &entries, std::unique_ptr<Module> &module);
  // The module beside the running executable.
  static std::string BesideExecutable();
  // The configured search list, and its entries made absolute.
  static const char *InstalledPath();
  ~Module();
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  const ModuleEntries &entries() const { return entries_; }
  const RoutineTable &table() const { return table_; }
  const std::string &path() const { return path_; }

  // The version text behind the leading NUL of the exported `version`.
  const std::string &VersionText() const { return versionText_; }
  int ModuleId() const;            // -1 when the module does not answer
  std::string BuildStamp() const;  // "Mmm dd yyyy hh:mm:ss", or "unknown"
  std::string FormatName() const;  // or "unknown"
  int FormatId() const;            // or -1

  // Option 112 for the streams created from now on; 0 clears it.
  Status SetBufferSizeKb(uint32_t kilobytes) const;

 private:
  Module() = default;
  Status TakeEntries(void (*getRtns)(RoutineTable *, uint16_t));

  void *handle_ = nullptr;
  std::string path_;
  RoutineTable table_{};
  ModuleEntries entries_;
  std::string versionText_ = "unknown";
  const WmOverlayId *overlayId_ = nullptr;
  void (*setOption_)(int32_t, const void *, int32_t) = nullptr;
  void (*clearOption_)(int32_t) = nullptr;
};

}  // namespace wmhost

#endif
