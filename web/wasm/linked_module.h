// The module as the page's program has it: linked in, not loaded.
#ifndef WORDMARC_WEB_LINKED_MODULE_H
#define WORDMARC_WEB_LINKED_MODULE_H

#include "wordmarc_host.h"

namespace wmweb {

// The linked-in module, wrapped for the host library (wmh_module_wrap).
int WrapLinkedModule(wmh_module **module, wmh_error *error);

}  // namespace wmweb

#endif
