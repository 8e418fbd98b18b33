// The one place that knows the module is linked into this program: its
// entry table, version and identity record come from the linked symbols
// instead of a loaded library, and option 112 goes to the linked option
// store.  Everything else reaches the module through the host library.
#include "linked_module.h"

#include "host_options.h"
#include "wordmarc.h"

namespace wmweb {

int WrapLinkedModule(wmh_module **module, wmh_error *error) {
  wmh_static_module entries{};
  entries.get_rtns = &VwGetRtns;
  entries.version = &version;
  entries.overlay_id = &VwWmOverlayId;
  entries.set_option = &UTSetGlobalOption;
  entries.clear_option = &UTClearGlobalOption;
  entries.name = "libwordmarc (linked in)";
  return wmh_module_wrap(&entries, module, error);
}

}  // namespace wmweb
