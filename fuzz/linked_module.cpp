// The module linked into a target, wrapped by the host library.  A file of
// its own, so that a target that loads its builds instead links none.
#include "fuzz_host.h"
#include "host_options.h"

namespace wmfuzz {

wmh_static_module LinkedModuleEntries() {
  wmh_static_module entries{};
  entries.get_rtns = reinterpret_cast<wmh_get_rtns_fn>(&VwGetRtns);
  entries.version = &version;
  entries.overlay_id = &VwWmOverlayId;
  entries.set_option = &UTSetGlobalOption;
  entries.clear_option = &UTClearGlobalOption;
  entries.name = "the module linked into the fuzz target";
  return entries;
}

const wmhost::Module &LinkedModule() {
  static const wmhost::Module *const module = [] {
    std::unique_ptr<wmhost::Module> linked;
    CheckOk(wmhost::Module::Wrap(LinkedModuleEntries(), linked), "the linked module");
    return linked.release();  // for the whole run
  }();
  return *module;
}

}  // namespace wmfuzz
