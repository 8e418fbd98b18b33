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
#include "wordmarc_layout.h"

namespace wmtest {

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
      if (recorder.AtEnd()) break;
    }
    return recorder.Take();
  }
  int32_t Tell() {
    int32_t position = -99;  // what VwStreamTell leaves alone shows
    VwStreamTell(stream, &position);
    return position;
  }
  int32_t Seek(int32_t position) { return VwStreamSeek(stream, &position); }

  // The decoder state at the head of the block, scratch part included.
  wm::DecoderState &State() { return proc->state; }

  MemoryFile file;
  ProcBlock *proc = nullptr;
  InputStream *stream = nullptr;
  Recorder recorder;
};

}  // namespace wmtest

#endif
