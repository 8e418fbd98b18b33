// The host's table of entry points.
#ifndef WORDMARC_ENTRY_TABLE_H
#define WORDMARC_ENTRY_TABLE_H

#include <cstdint>

#include "wordmarc.h"

namespace wm {

// Writes as much of the table as count asks for; the last two entries always.
void FillRoutineTable(RoutineTable *table, uint16_t count);

}  // namespace wm

#endif
