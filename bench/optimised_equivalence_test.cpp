// The optimised module against the reference build on the benchmark
// documents: the same output calls, in the same order, with the same
// arguments and at the same stream positions; and host-file calls that
// differ only where the chunk start re-reads the tab table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_host.h"
#include "documents.h"
#include "module_api.h"

namespace wmbench {
namespace {

// One output call: the routine ID, its own arguments (a tab stop's four
// fields), and the position VwStreamTell reports during the call.  During
// the tab set of a chunk start the reference stands at the tab table it is
// reading, the module where the chunk begins: there the position is not
// compared (kNotCompared).
constexpr int32_t kNotCompared = -2;

struct OutputCall {
  int32_t id;
  int32_t args[4];
  int32_t position;
  bool operator==(const OutputCall &) const = default;
};

// One call of the host file: 'r' read (offset, wanted), 's' seek (whence,
// offset), 't' tell, 'q' query.
struct FileCall {
  char op;
  int64_t a, b;
  bool operator==(const FileCall &) const = default;
};

struct LoggingFile {
  HostFile host;  // first, so the HostFile pointer is the LoggingFile
  const std::vector<uint8_t> *data;
  int64_t position = 0;
  std::vector<FileCall> log;

  explicit LoggingFile(const std::vector<uint8_t> &bytes) : host{}, data(&bytes) {
    host.read = &Read;
    host.seek = &Seek;
    host.tell = &Tell;
    host.query = &Query;
  }

 private:
  static LoggingFile *Of(HostFile *f) { return reinterpret_cast<LoggingFile *>(f); }
  static int32_t Read(HostFile *f, void *buf, uint32_t wanted, uint32_t *count) {
    LoggingFile *self = Of(f);
    self->log.push_back({'r', self->position, wanted});
    const int64_t size = static_cast<int64_t>(self->data->size());
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(wanted, size - self->position));
    if (n > 0) std::memcpy(buf, self->data->data() + self->position, static_cast<size_t>(n));
    self->position += n;
    *count = static_cast<uint32_t>(n);
    return 0;
  }
  static int32_t Seek(HostFile *f, int32_t whence, int32_t offset) {
    LoggingFile *self = Of(f);
    self->log.push_back({'s', whence, offset});
    const int64_t target =
        whence == 2 ? static_cast<int64_t>(self->data->size()) + offset : int64_t{offset};
    if (target < 0) return -1;
    self->position = target;
    return 0;
  }
  static int32_t Tell(HostFile *f, int32_t *position) {
    LoggingFile *self = Of(f);
    self->log.push_back({'t', 0, 0});
    *position = static_cast<int32_t>(self->position);
    return 0;
  }
  static int32_t Query(HostFile *f, int32_t code, intptr_t) {
    Of(f)->log.push_back({'q', code, 0});
    return 1;  // the 32-bit positioning path
  }
};

// Everything one decode showed the host.
struct Transcript {
  std::vector<OutputCall> calls;
  std::vector<FileCall> fileCalls;
  // Per VwStreamRead call: the host-file calls its chunk start made, up to
  // the indent it reports and the tab set that may follow.
  std::vector<size_t> chunkStartFileCalls;
  int64_t streamReads = 0;
};

// Where a VwStreamRead call stands: before the indent that its chunk start
// reports, right after it, inside the chunk start's tab set, or in content.
enum class Phase { kStart, kAfterIndent, kTabSet, kContent };

struct Recorder {
  const ModuleApi *module;
  InputStream *stream = nullptr;
  LoggingFile *file = nullptr;
  Transcript *out = nullptr;
  uint16_t paragraphAnswer = 0;
  bool ended = false;
  Phase phase = Phase::kContent;
  size_t fileCallsAtEntry = 0;
  size_t fileCallsAtIndent = 0;  // where a chunk start without a tab set ends
  ProcBlock *proc = nullptr;
  // Called by the character routine with the number of characters so far.
  void (*onChar)(Recorder &, uint64_t) = nullptr;
  uint64_t chars = 0;

  void EnterChunk() {
    phase = Phase::kStart;
    fileCallsAtEntry = file->log.size();
  }
  void EndChunkStart(size_t fileCallsAtEnd) {
    out->chunkStartFileCalls.push_back(fileCallsAtEnd - fileCallsAtEntry);
    phase = Phase::kContent;
  }

  void Add(int32_t id, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
    const bool isProperty = id == SO_SET_PROPERTY;
    if (phase == Phase::kAfterIndent) {
      if (isProperty && a == SO_PROPERTY_TAB_SET_BEGIN)
        phase = Phase::kTabSet;
      else
        EndChunkStart(fileCallsAtIndent);
    }
    int32_t position = kNotCompared;
    if (phase != Phase::kTabSet) module->streamTell(stream, &position);
    out->calls.push_back({id, {a, b, c, d}, position});
    if (phase == Phase::kStart && isProperty && a == SO_PROPERTY_INDENT) {
      phase = Phase::kAfterIndent;
      fileCallsAtIndent = file->log.size();
    } else if (phase == Phase::kTabSet && isProperty && a == SO_PROPERTY_TAB_SET_END) {
      EndChunkStart(file->log.size());
    }
  }
};

Recorder *Of(uint64_t user1) { return reinterpret_cast<Recorder *>(user1); }

struct RecordingRoutines {
  static void Char(int32_t c, uint64_t u1, uint64_t) {
    Recorder *r = Of(u1);
    r->Add(SO_EMIT_CHAR, c);
    if (r->onChar != nullptr) r->onChar(*r, ++r->chars);
  }
  static void Special(int32_t code, uint64_t u1, uint64_t) { Of(u1)->Add(SO_EMIT_SPECIAL, code); }
  static void TabStop(const TabStopRecord *t, uint64_t u1, uint64_t) {
    Of(u1)->Add(SO_EMIT_TAB_STOP, t->kind, t->alignChar, t->leaderChar, t->tabPosition);
  }
  static uint16_t Break(int32_t type, int32_t zero, uint64_t u1, uint64_t) {
    Recorder *r = Of(u1);
    r->Add(SO_EMIT_BREAK, type, zero);
    if (type == SO_BREAK_END_OF_DOCUMENT) {
      r->ended = true;
      return 1;
    }
    return r->paragraphAnswer;
  }
  static void Section(int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t) {
    Of(u1)->Add(SO_DECLARE_SECTION, a, b, c);
  }
  static void Failure(int32_t code, uint64_t u1, uint64_t) { Of(u1)->Add(SO_REPORT_FAILURE, code); }
  static void Spacing(int32_t mode, int32_t twips, int32_t b, int32_t c, uint64_t u1, uint64_t) {
    Of(u1)->Add(SO_SET_SPACING, mode, twips, b, c);
  }
  static void Property(int32_t sel, int32_t a, int32_t b, int32_t c, uint64_t u1, uint64_t) {
    Of(u1)->Add(SO_SET_PROPERTY, sel, a, b, c);
  }
};

Transcript Transcribe(const ModuleApi &m, const std::vector<uint8_t> &doc, ReadMode mode,
                      void (*onChar)(Recorder &, uint64_t) = nullptr) {
  Transcript t;
  LoggingFile file(doc);
  Recorder rec{&m};
  rec.onChar = onChar;
  rec.file = &file;
  rec.out = &t;
  rec.paragraphAnswer = mode == ReadMode::kPerParagraph ? 1 : 0;
  ProcBlock *proc = m.allocProc();
  rec.proc = proc;
  m.localUp(&file.host, &rec.stream, proc);
  RegisterRoutines<RecordingRoutines>(m, proc);
  m.setUser(reinterpret_cast<uint64_t>(&rec), kUser2, proc);
  FileInfo info{};
  if (m.streamOpen(rec.stream, 0, 0, &info, proc) == 0) {
    m.streamSection(rec.stream, proc);
    while (!rec.ended) {
      rec.EnterChunk();
      m.streamRead(rec.stream, proc);
      ++t.streamReads;
    }
  }
  HostFile *handedBack = nullptr;
  m.localDown(rec.stream, &handedBack);
  EXPECT_EQ(handedBack, &file.host);
  m.freeProc(proc);
  t.fileCalls = file.log;
  return t;
}

size_t CountOf(const std::vector<FileCall> &log, char op) {
  size_t n = 0;
  for (const FileCall &c : log) n += c.op == op ? 1 : 0;
  return n;
}

int64_t BytesRequested(const std::vector<FileCall> &log) {
  int64_t n = 0;
  for (const FileCall &c : log) n += c.op == 'r' ? c.b : 0;
  return n;
}

// The index of the first call where the two sequences part, or -1.
int64_t FirstDifference(const std::vector<OutputCall> &a, const std::vector<OutputCall> &b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (!(a[i] == b[i])) return static_cast<int64_t>(i);
  return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

class Builds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string dir = ExecutableDirectory();
    module_ = new ModuleApi;
    reference_ = new ModuleApi;
    ASSERT_TRUE(module_->Load(dir + "/libwordmarc.so")) << module_->error;
    ASSERT_TRUE(reference_->Load(dir + "/libwordmarc_reference.so")) << reference_->error;
  }
  static void TearDownTestSuite() {
    delete module_;
    delete reference_;
    UTClearAllGlobalOptions();
  }
  static ModuleApi *module_;
  static ModuleApi *reference_;
};
ModuleApi *Builds::module_ = nullptr;
ModuleApi *Builds::reference_ = nullptr;

struct Case {
  DocKind kind;
  size_t bytes;
};

const Case kCases[] = {
    {DocKind::kProse, 256 * 1024},
    {DocKind::kTabular, 256 * 1024},
    {DocKind::kLookAhead, 24 * 1024},
};
const uint32_t kBuffersKb[] = {1, 2, 64};  // 2: the default, option 112 unset
const ReadMode kModes[] = {ReadMode::kOneChunk, ReadMode::kPerParagraph};

std::string Name(const Case &c, uint32_t bufKb, ReadMode mode) {
  return std::string(DocKindName(c.kind)) + ", " + std::to_string(bufKb) + " KiB buffer, " +
         ReadModeName(mode);
}

TEST_F(Builds, MakeTheSameOutputCallsAtTheSamePositions) {
  for (const Case &c : kCases) {
    const std::vector<uint8_t> doc = MakeDocument(c.kind, c.bytes);
    for (uint32_t bufKb : kBuffersKb) {
      SetBufferKb(bufKb);
      for (ReadMode mode : kModes) {
        SCOPED_TRACE(Name(c, bufKb, mode));
        const Transcript optimised = Transcribe(*module_, doc, mode);
        const Transcript reference = Transcribe(*reference_, doc, mode);
        ASSERT_GT(reference.calls.size(), doc.size() / 2);
        EXPECT_EQ(FirstDifference(optimised.calls, reference.calls), -1);
        EXPECT_EQ(optimised.streamReads, reference.streamReads);
      }
    }
  }
}

// With a single chunk start, and look-aheads that reach the end of their
// paragraph before their outcome is settled, nothing differs at all.
TEST_F(Builds, MakeTheSameHostFileCallsWhenTheDocumentIsReadInOneChunk) {
  for (const Case &c : kCases) {
    if (c.kind == DocKind::kLookAhead) continue;
    const std::vector<uint8_t> doc = MakeDocument(c.kind, c.bytes);
    for (uint32_t bufKb : kBuffersKb) {
      SetBufferKb(bufKb);
      SCOPED_TRACE(Name(c, bufKb, ReadMode::kOneChunk));
      const Transcript optimised = Transcribe(*module_, doc, ReadMode::kOneChunk);
      const Transcript reference = Transcribe(*reference_, doc, ReadMode::kOneChunk);
      EXPECT_TRUE(optimised.fileCalls == reference.fileCalls);
    }
  }
}

// Read per paragraph, the reference leaves the buffer at every chunk start
// whose tab table lies outside it; the module reads the table from the file
// once, makes no host-file call at any later chunk start, and so makes fewer
// seeks and asks for fewer bytes.
TEST_F(Builds, LaterChunkStartsMakeNoHostFileCalls) {
  for (const Case &c : kCases) {
    if (c.kind == DocKind::kLookAhead) continue;
    const std::vector<uint8_t> doc = MakeDocument(c.kind, c.bytes);
    for (uint32_t bufKb : kBuffersKb) {
      SetBufferKb(bufKb);
      SCOPED_TRACE(Name(c, bufKb, ReadMode::kPerParagraph));
      const Transcript optimised = Transcribe(*module_, doc, ReadMode::kPerParagraph);
      const Transcript reference = Transcribe(*reference_, doc, ReadMode::kPerParagraph);
      const Transcript oneChunk = Transcribe(*module_, doc, ReadMode::kOneChunk);

      ASSERT_GT(optimised.streamReads, 100);
      ASSERT_EQ(optimised.chunkStartFileCalls.size(), size_t(optimised.streamReads));
      ASSERT_EQ(reference.chunkStartFileCalls.size(), size_t(reference.streamReads));
      // The first chunk start knows no tab table yet; the second reads it
      // from the file and keeps the copy that serves all later ones.
      for (size_t i = 2; i < optimised.chunkStartFileCalls.size(); ++i)
        ASSERT_EQ(optimised.chunkStartFileCalls[i], 0u) << "chunk " << i;
      // The reference stays in the buffer only while the table lies in it.
      int64_t referenceChunkStartsLeavingTheBuffer = 0;
      for (size_t i = 2; i < reference.chunkStartFileCalls.size(); ++i)
        referenceChunkStartsLeavingTheBuffer += reference.chunkStartFileCalls[i] > 0 ? 1 : 0;
      EXPECT_GT(referenceChunkStartsLeavingTheBuffer, reference.streamReads / 2);

      // Prose has no byte 8, so its look-aheads cannot depend on where the
      // chunks end (a break the host stops at keeps the tab count).
      if (c.kind == DocKind::kProse) {
        EXPECT_TRUE(optimised.fileCalls == oneChunk.fileCalls);
      }
      EXPECT_GT(CountOf(reference.fileCalls, 's'),
                CountOf(optimised.fileCalls, 's') + size_t(referenceChunkStartsLeavingTheBuffer));
      EXPECT_LT(BytesRequested(optimised.fileCalls), BytesRequested(reference.fileCalls));
    }
  }
}

// The crafted look-ahead document: the module's look-aheads end early, so it
// asks the host for fewer bytes, and all the more so as the document grows.
TEST_F(Builds, LookAheadsThatEndEarlyReadLessOfTheFile) {
  SetBufferKb(64);
  const std::vector<uint8_t> doc = MakeDocument(DocKind::kLookAhead, 128 * 1024);
  const Transcript optimised = Transcribe(*module_, doc, ReadMode::kOneChunk);
  const Transcript reference = Transcribe(*reference_, doc, ReadMode::kOneChunk);
  EXPECT_EQ(FirstDifference(optimised.calls, reference.calls), -1);
  EXPECT_LT(BytesRequested(optimised.fileCalls) * 10, BytesRequested(reference.fileCalls));
}

// A character routine that calls back into the module: now and then it
// moves the stream back by one byte, or reopens attribute 2 through the
// saved state.  A run of characters must notice both, as the token-by-token
// path does.
void SeekBack(Recorder &r, uint64_t chars) {
  if (chars % 97 != 0) return;
  int32_t position = 0;
  r.module->streamTell(r.stream, &position);
  position -= 1;
  r.module->streamSeek(r.stream, &position);
}

void ReopenAttribute2(Recorder &r, uint64_t chars) {
  if (chars % 89 != 0) return;
  uint8_t saved[WM_SAVED_STATE_SIZE];
  r.module->getData(saved, r.proc);
  saved[8] = 1;  // attr2Open
  r.module->setData(saved, r.proc);
}

TEST_F(Builds, RoutinesThatCallBackIntoTheModuleSeeTheSameDecoding) {
  for (auto hook : {&SeekBack, &ReopenAttribute2}) {
    for (const Case &c : kCases) {
      const std::vector<uint8_t> doc = MakeDocument(c.kind, 16 * 1024);
      for (uint32_t bufKb : {1u, 64u}) {
        SetBufferKb(bufKb);
        SCOPED_TRACE(Name(c, bufKb, ReadMode::kOneChunk) +
                     (hook == &SeekBack ? ", seeking back" : ", reopening attribute 2"));
        const Transcript optimised = Transcribe(*module_, doc, ReadMode::kOneChunk, hook);
        const Transcript reference = Transcribe(*reference_, doc, ReadMode::kOneChunk, hook);
        ASSERT_GT(reference.calls.size(), doc.size() / 2);
        EXPECT_EQ(FirstDifference(optimised.calls, reference.calls), -1);
        EXPECT_TRUE(optimised.fileCalls == reference.fileCalls || c.kind == DocKind::kLookAhead);
      }
    }
  }
}

// The documents exercise what the optimisations touch: tab sets at chunk
// starts, stops aligned by the look-ahead, and look-aheads that settle.
TEST_F(Builds, DocumentsReachTheOptimisedPaths) {
  auto count = [](const Transcript &t, int32_t id, int32_t arg0) {
    size_t n = 0;
    for (const OutputCall &c : t.calls) n += c.id == id && c.args[0] == arg0 ? 1 : 0;
    return n;
  };
  SetBufferKb(2);
  const Transcript prose =
      Transcribe(*module_, MakeDocument(DocKind::kProse, 64 * 1024), ReadMode::kPerParagraph);
  EXPECT_GE(count(prose, SO_SET_PROPERTY, SO_PROPERTY_TAB_SET_END), size_t(prose.streamReads));
  EXPECT_GT(count(prose, SO_EMIT_SPECIAL, SO_SPECIAL_TAB), 0u);
  const Transcript tabular =
      Transcribe(*module_, MakeDocument(DocKind::kTabular, 64 * 1024), ReadMode::kOneChunk);
  EXPECT_GT(count(tabular, SO_EMIT_TAB_STOP, 4), 0u);  // kind 4: aligned on a character
}

}  // namespace
}  // namespace wmbench
