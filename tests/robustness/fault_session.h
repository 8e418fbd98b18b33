// A host session for the fault tests: one sample document decoded chunk by
// chunk over a MemoryFile that the test makes misbehave.  The host stops at
// every break and there keeps its place the way a host that looks
// elsewhere does: it takes the position and the saved state, seeks to the
// start of the document, then seeks back and restores the state.  The state
// open left behind is kept, so that the same stream can be rewound and
// decoded again once the host behaves.
#ifndef WORDMARC_TESTS_ROBUSTNESS_FAULT_SESSION_H
#define WORDMARC_TESTS_ROBUSTNESS_FAULT_SESSION_H

#include <string>
#include <vector>

#include "seed_documents.h"
#include "session.h"

namespace wmtest {

// Paragraphs with a tab table, attributes, decimal tabs, a page break and
// escapes of every kind, about 2.5 KB: several 1 KB buffers.
inline Doc SampleDocument() { return wmseeds::Memo(8); }

class FaultSession {
 public:
  // Far more chunks than the sample document has breaks.
  static constexpr int kMaxReads = 2000;

  explicit FaultSession(const Doc &doc, bool path64) : s(doc, path64) {
    s.recorder.StopAtEveryBreak();
  }

  // Open, then reads until the end-of-document break.  False when the
  // reads never got there.
  bool OpenAndDecode() {
    opened = s.Open();
    VwGetData(openState_, s.proc);
    VwStreamSection(s.stream, s.proc);
    s.recorder.Take();
    return ReadToEnd();
  }

  // Back to the start with the state open left, then reads to the end.
  bool Rewind() {
    s.recorder.Take();
    if (s.Seek(0) != 0) return false;
    VwSetData(openState_, s.proc);
    return ReadToEnd();
  }

  bool ReadToEnd() {
    for (int i = 0; i < kMaxReads; ++i) {
      s.Read();
      if (s.recorder.AtEnd()) return true;
      KeepPlaceWhileLookingElsewhere();
    }
    return false;
  }

  Session s;
  int32_t opened = -1;

 private:
  // The results of the seeks are not looked at: a failed one is repaired by
  // the module on its next load.
  void KeepPlaceWhileLookingElsewhere() {
    uint8_t state[WM_SAVED_STATE_SIZE];
    const int32_t place = s.Tell();
    VwGetData(state, s.proc);
    s.Seek(0);
    s.Seek(place);
    VwSetData(state, s.proc);
  }

  uint8_t openState_[WM_SAVED_STATE_SIZE] = {};
};

}  // namespace wmtest

#endif
