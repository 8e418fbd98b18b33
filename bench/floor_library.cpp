// The floor built as a shared library of its own and loaded with dlopen as
// the module is: its calls of the character routine cross from a loaded
// library into the host executable, as the module's do, which on this
// machine costs more than the same calls made from inside the executable.
#include "floor_module.h"

extern "C" __attribute__((visibility("default"))) void VwGetRtns(RoutineTable *table,
                                                                 uint16_t count) {
  wmbench::FloorGetRtns(table, count);
}
