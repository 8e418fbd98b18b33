// The one place that knows the argument list of each output routine the
// module calls.  Every call loads the slot and passes the routine's own
// arguments followed by the two user values.
#ifndef WORDMARC_OUTPUT_ROUTINES_H
#define WORDMARC_OUTPUT_ROUTINES_H

#include <cstdint>

#include "wordmarc.h"
#include "wordmarc_layout.h"

namespace wm {

template <typename Fn>
inline Fn Routine(const ProcBlock *proc, uint16_t id) {
  return reinterpret_cast<Fn>(proc->slots[RoutineSlot(id)]);
}

inline void EmitChar(const ProcBlock *p, uint16_t character) {
  Routine<SOEmitCharFn>(p, SO_EMIT_CHAR)(character, p->user1, p->user2);
}

inline void EmitSpecial(const ProcBlock *p, int32_t special) {
  Routine<SOEmitSpecialFn>(p, SO_EMIT_SPECIAL)(special, p->user1, p->user2);
}

inline void EmitTabStop(const ProcBlock *p, const TabStopRecord *stop) {
  Routine<SOEmitTabStopFn>(p, SO_EMIT_TAB_STOP)(stop, p->user1, p->user2);
}

// The answer, read as 16 bits: SO_BREAK_STOP means stop.
inline uint16_t EmitBreak(const ProcBlock *p, int32_t type) {
  return Routine<SOEmitBreakFn>(p, SO_EMIT_BREAK)(type, 0, p->user1, p->user2);
}

inline void DeclareSection(const ProcBlock *p) {
  Routine<SODeclareSectionFn>(p, SO_DECLARE_SECTION)(0, 0, 0, p->user1, p->user2);
}

inline void ReportFailure(const ProcBlock *p, int32_t code) {
  Routine<SOReportFailureFn>(p, SO_REPORT_FAILURE)(code, p->user1, p->user2);
}

inline void SetSpacing(const ProcBlock *p, int32_t twips) {
  Routine<SOSetSpacingFn>(p, SO_SET_SPACING)(SO_SPACING_TWIPS, twips, 0, 0, p->user1, p->user2);
}

inline void SetProperty(const ProcBlock *p, int32_t selector, int32_t a, int32_t b) {
  Routine<SOSetPropertyFn>(p, SO_SET_PROPERTY)(selector, a, b, 0, p->user1, p->user2);
}

// An attribute code switched SO_ATTRIBUTE_OPEN or SO_ATTRIBUTE_CLOSE.
inline void SetAttribute(const ProcBlock *p, int32_t code, int32_t openOrClose) {
  SetProperty(p, SO_PROPERTY_ATTRIBUTE, code, openOrClose);
}

}  // namespace wm

#endif
