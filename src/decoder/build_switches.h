// The switches that tell the module from the reference build.  The reference
// build (WORDMARC_REFERENCE_DECODER) keeps the plain reading, as the baseline
// the benchmarks and the equivalence test compare the module with: every
// chunk start re-reads the tab table from the file, every decimal-tab
// look-ahead runs to the end of its paragraph, and every character goes
// through the record reader.
#ifndef WORDMARC_BUILD_SWITCHES_H
#define WORDMARC_BUILD_SWITCHES_H

namespace wm {

#ifdef WORDMARC_REFERENCE_DECODER
inline constexpr bool kReferenceBuild = true;
#else
inline constexpr bool kReferenceBuild = false;
#endif

// The chunk start issues the tab table from the stream's copy when it can.
inline constexpr bool kKeepTabTableCopy = !kReferenceBuild;
// The look-ahead ends once no later byte can change its outcome.
inline constexpr bool kEndLookAheadEarly = !kReferenceBuild;
// Runs of plain characters are taken straight from the buffer.
inline constexpr bool kTakeCharacterRuns = !kReferenceBuild;

}  // namespace wm

#endif
