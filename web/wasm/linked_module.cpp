// The one place that knows the module is linked into this program: its
// entry table, version and identity record come from the linked symbols
// instead of a loaded library, and option 112 goes to the linked option
// store.  Everything else reaches the module through the host library.
#include "linked_module.h"

#include "wordmarc_host_linked.h"

namespace wmweb {

int WrapLinkedModule(wmh_module **module, wmh_error *error) {
  const wmh_static_module entries = wmh_linked_module_entries("libwordmarc (linked in)");
  return wmh_module_wrap(&entries, module, error);
}

}  // namespace wmweb
