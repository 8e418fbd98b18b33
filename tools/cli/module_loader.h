// Loads libwordmarc.so at run time and takes its entry points from the
// table VwGetRtns fills, as a host engine does.
#ifndef WORDMARC_TOOLS_MODULE_LOADER_H
#define WORDMARC_TOOLS_MODULE_LOADER_H

#include <cstdint>
#include <memory>
#include <string>

#include "wordmarc.h"

namespace wmtool {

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
  // The module beside the running executable.
  static std::string DefaultPath();
  // Loads the module at path; on failure returns null and sets error.
  static std::unique_ptr<Module> Load(const std::string &path, std::string &error);
  ~Module();
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  const ModuleEntries &entries() const { return entries_; }
  const std::string &path() const { return path_; }

  // The version text behind the leading NUL of the exported `version`.
  std::string VersionText() const;
  // The identity answers of VwGetInfo and the identity record.
  int ModuleId() const;
  std::string BuildStamp() const;  // "Mmm dd yyyy hh:mm:ss"
  std::string FormatName() const;
  int FormatId() const;

  // Sets global option 112 in the option library the module was linked with.
  bool SetBufferSizeKb(uint32_t kilobytes, std::string &error) const;

 private:
  Module() = default;
  void *handle_ = nullptr;
  std::string path_;
  ModuleEntries entries_;
};

}  // namespace wmtool

#endif
