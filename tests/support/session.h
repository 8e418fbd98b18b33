// One document through the module, as a host drives it: block, stream over
// a MemoryFile, recorder registered, open, reads.
#ifndef WORDMARC_TESTS_SESSION_H
#define WORDMARC_TESTS_SESSION_H

#include <cstring>
#include <string>
#include <vector>

#include "doc_builder.h"
#include "host_memory.h"
#include "host_options.h"
#include "memory_file.h"
#include "recorder.h"
#include "wordmarc.h"

namespace wmtest {

// The decoder state fields as the saved-state block lays them out.
struct SavedStateView {
  int32_t formatPos;
  int32_t tabTablePos;
  uint8_t attr2Open, attr4Open, attr11Open, attr10Open, attr3Open, pad0;
  int16_t tabCount;
  uint16_t pageBreakArmed;
  uint16_t spacingHalfLines;
  int32_t leftMargin, rightMargin, indentTwips;
  uint8_t alignChars[100];
  uint8_t decimalTabBits[13];
  uint8_t reserved[11];
};
static_assert(sizeof(SavedStateView) == WM_SAVED_STATE_SIZE);

// The whole decoder state at the head of the block, scratch part included.
struct DecoderStateView {
  SavedStateView saved;
  int32_t tabColumns[100];
  int16_t recordLeft;
};

class Session {
 public:
  explicit Session(Bytes document = {}, bool offer64 = false) : file(std::move(document), offer64) {
    proc = VwAllocProc();
    VwLocalUp(file.host(), &stream, proc);
    recorder.Attach(proc);
  }
  explicit Session(const Doc &doc, bool offer64 = false) : Session(doc.bytes, offer64) {}
  ~Session() {
    if (stream != nullptr) VwLocalDown(stream, nullptr);
    VwFreeProc(proc);
  }
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  int32_t Open() {
    FileInfo info{};
    return VwStreamOpen(stream, 0, 0, &info, proc);
  }
  int32_t Read() { return VwStreamRead(stream, proc); }
  // Open, then read until the end-of-document break; the events of the reads.
  std::vector<std::string> DecodeAll() {
    Open();
    recorder.Take();
    for (int guard = 0; guard < 100000; ++guard) {
      Read();
      if (!recorder.events.empty() && recorder.events.back().rfind("break 2", 0) == 0) break;
    }
    return recorder.Take();
  }
  int32_t Tell() {
    int32_t position = -99;
    VwStreamTell(stream, &position);
    return position;
  }
  int32_t Seek(int32_t position) { return VwStreamSeek(stream, &position); }

  DecoderStateView &State() { return *reinterpret_cast<DecoderStateView *>(proc); }

  MemoryFile file;
  ProcBlock *proc = nullptr;
  InputStream *stream = nullptr;
  Recorder recorder;
};

}  // namespace wmtest

#endif
