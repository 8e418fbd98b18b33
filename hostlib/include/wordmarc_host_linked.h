/*
 * wordmarc_host_linked.h -- for a program that links the module and the
 * host-engine option stand-in into itself instead of loading them (a
 * WebAssembly build, a test or fuzz executable): what wmh_module_wrap takes,
 * taken from the linked symbols.
 *
 *   wmh_static_module entries = wmh_linked_module_entries("linked in");
 *   wmh_module_wrap(&entries, &module, &error);
 */
#ifndef WORDMARC_HOST_LINKED_H
#define WORDMARC_HOST_LINKED_H

#include "host_options.h"
#include "wordmarc.h"
#include "wordmarc_host.h"

/* name: what wmh_module_path answers for the wrapped module. */
static inline wmh_static_module wmh_linked_module_entries(const char *name) {
  /* The header types get_rtns's table untyped; the library calls it typed. */
  wmh_static_module entries = {
      (wmh_get_rtns_fn)&VwGetRtns, &version, &VwWmOverlayId, &UTSetGlobalOption,
      &UTClearGlobalOption,        name};
  return entries;
}

#endif /* WORDMARC_HOST_LINKED_H */
