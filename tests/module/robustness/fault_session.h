// A host session for the fault tests: one sample document decoded chunk by
// chunk over the library's memory file, which the test makes misbehave.
// The host stops at every break and there keeps its place the way a host
// that looks elsewhere does: with the position and the saved state of the
// stop it seeks to the start of the document, then the driver seeks back
// and restores the state.  The state open left behind is kept, so that the
// same stream can be rewound and decoded again once the host behaves.
#ifndef WORDMARC_TESTS_ROBUSTNESS_FAULT_SESSION_H
#define WORDMARC_TESTS_ROBUSTNESS_FAULT_SESSION_H

#include "seed_documents.h"
#include "test_host.h"

namespace wmtest {

// Paragraphs with a tab table, attributes, decimal tabs, a page break and
// escapes of every kind, about 2.5 KB: several 1 KB buffers.
inline Doc SampleDocument() { return wmseeds::Memo(8); }

class FaultSession {
 public:
  explicit FaultSession(const Doc &doc, bool path64) : s(doc, path64) {
    s.recorder.StopAtEveryBreak();
    s.onStop = [this](wmh_stop &stop) {
      KeepPlaceWhileLookingElsewhere(stop);
      return true;
    };
  }
  FaultSession(const FaultSession &) = delete;
  FaultSession &operator=(const FaultSession &) = delete;

  // Open, then the reads to the end-of-document break.  False when the
  // reads never got there.
  bool OpenAndDecode() {
    opened = s.Open();
    VwGetData(&openState_, s.proc);
    VwStreamSection(s.stream, s.proc);
    s.recorder.Take();
    return s.ReadToEnd();
  }

  // Back to the start with the state open left, then the reads to the end.
  bool Rewind() {
    s.recorder.Take();
    if (s.Seek(0) != WM_OK) return false;
    VwSetData(&openState_, s.proc);
    return s.ReadToEnd();
  }

  Session s;
  int32_t opened = -1;

 private:
  // The results of the seeks are not looked at: a failed one is repaired by
  // the module on its next load.
  void KeepPlaceWhileLookingElsewhere(wmh_stop &stop) {
    s.Seek(0);
    stop.seek = 1;     // back to stop.position
    stop.restore = 1;  // and stop.state
  }

  WmSavedState openState_{};
};

}  // namespace wmtest

#endif
