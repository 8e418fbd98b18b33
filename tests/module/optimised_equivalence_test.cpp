// The optimised module against the reference build on the benchmark
// documents: the same output calls, in the same order, with the same
// arguments and at the same stream positions; and host-file calls that
// differ only where the chunk start re-reads the tab table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_host.h"
#include "common/event.h"
#include "documents.h"

namespace wmbench {
namespace {

using wmhost::Module;

// Each output call is the host library's event record with the position
// VwStreamTell reports during the call.  During the tab set of a chunk
// start the reference stands at the tab table it is reading, the module
// where the chunk begins: there the position is not compared (kNotCompared).
constexpr int32_t kNotCompared = -2;

bool SameCall(const wmh_event &a, const wmh_event &b) {
  return a.routine == b.routine && a.arg_count == b.arg_count &&
         std::equal(a.args, a.args + 4, b.args) && a.answer == b.answer && a.position == b.position;
}

bool SameFileCalls(const std::vector<wmh_file_call> &a, const std::vector<wmh_file_call> &b) {
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(), [](const wmh_file_call &x, const wmh_file_call &y) {
        return x.kind == y.kind && x.result == y.result && x.a == y.a && x.b == y.b && x.at == y.at;
      });
}

// Everything one decode showed the host.
struct Transcript {
  std::vector<wmh_event> calls;
  std::vector<wmh_file_call> fileCalls;
  // Per VwStreamRead call: the host-file calls its chunk start made, up to
  // the indent it reports and the tab set that may follow.
  std::vector<size_t> chunkStartFileCalls;
  int64_t streamReads = 0;
};

// Where a VwStreamRead call stands: before the indent that its chunk start
// reports, right after it, inside the chunk start's tab set, or in content.
enum class Phase { kStart, kAfterIndent, kTabSet, kContent };

// Takes the library's events of one decode into the transcript.
class Recorder : public wmhost::EventRecordSink {
 public:
  Recorder(const wmhost::File &file, Transcript &out) : file_(file), out_(out) {}

  const wmhost::Session *session = nullptr;
  // Called by the character routine with the number of characters so far.
  void (*onChar)(const wmhost::Session &, uint64_t) = nullptr;

  void EnterChunk() {
    phase_ = Phase::kStart;
    fileCallsAtEntry_ = file_.log().size();
  }

 protected:
  void Event(const wmh_event &event) override {
    if (event.routine == WMH_CALL_STREAM_OPEN || event.routine == WMH_CALL_STREAM_READ) return;
    Add(event);
    if (event.routine == SO_EMIT_CHAR && onChar != nullptr) onChar(*session, ++chars_);
  }

 private:
  void EndChunkStart(size_t fileCallsAtEnd) {
    out_.chunkStartFileCalls.push_back(fileCallsAtEnd - fileCallsAtEntry_);
    phase_ = Phase::kContent;
  }

  void Add(const wmh_event &event) {
    const int32_t selector = event.args[0];
    const bool isProperty = event.routine == SO_SET_PROPERTY;
    if (phase_ == Phase::kAfterIndent) {
      if (isProperty && selector == SO_PROPERTY_TAB_SET_BEGIN)
        phase_ = Phase::kTabSet;
      else
        EndChunkStart(fileCallsAtIndent_);
    }
    wmh_event call = event;
    call.chars = nullptr;  // the character is args[0]
    call.position = phase_ != Phase::kTabSet ? session->Tell() : kNotCompared;
    out_.calls.push_back(call);
    if (phase_ == Phase::kStart && isProperty && selector == SO_PROPERTY_INDENT) {
      phase_ = Phase::kAfterIndent;
      fileCallsAtIndent_ = file_.log().size();
    } else if (phase_ == Phase::kTabSet && isProperty && selector == SO_PROPERTY_TAB_SET_END) {
      EndChunkStart(file_.log().size());
    }
  }

  const wmhost::File &file_;
  Transcript &out_;
  Phase phase_ = Phase::kContent;
  size_t fileCallsAtEntry_ = 0;
  size_t fileCallsAtIndent_ = 0;  // where a chunk start without a tab set ends
  uint64_t chars_ = 0;
};

Transcript Transcribe(const Module &m, const std::vector<uint8_t> &doc, ReadMode mode,
                      void (*onChar)(const wmhost::Session &, uint64_t) = nullptr) {
  Transcript t;
  const std::unique_ptr<wmhost::MemoryFile> file = DocumentFile(doc);
  file->LogCalls(true);
  Recorder rec(*file, t);
  rec.onChar = onChar;
  wmhost::RunOptions options = RunOptionsFor(mode);
  options.charsOneByOne = true;  // each character at its own position
  wmhost::Session session(m, *file, rec, options);
  rec.session = &session;
  wmhost::Status status = session.Open();
  while (status.ok() && !session.ended()) {
    rec.EnterChunk();
    status = session.ReadChunk();
  }
  EXPECT_TRUE(status.ok()) << status.message();
  t.streamReads = session.result().reads;
  const wmhost::Status closed = session.Close();  // the module hands back the file it was given
  EXPECT_TRUE(closed.ok()) << closed.message();
  t.fileCalls = file->log();
  return t;
}

size_t CountOf(const std::vector<wmh_file_call> &log, int32_t kind) {
  size_t n = 0;
  for (const wmh_file_call &c : log) n += c.kind == kind ? 1 : 0;
  return n;
}

int64_t BytesRequested(const std::vector<wmh_file_call> &log) {
  int64_t n = 0;
  for (const wmh_file_call &c : log) n += c.kind == WMH_FILE_READ ? c.a : 0;
  return n;
}

// The index of the first call where the two sequences part, or -1.
int64_t FirstDifference(const std::vector<wmh_event> &a, const std::vector<wmh_event> &b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (!SameCall(a[i], b[i])) return static_cast<int64_t>(i);
  return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

class Builds : public ::testing::Test {
 protected:
  // The module beside this executable, and its reference build beside it.
  static void SetUpTestSuite() {
    wmhost::Status status = Module::Load("", module_);
    ASSERT_TRUE(status.ok()) << status.message();
    status = Module::Load(DirectoryOf(*module_) + "libwordmarc_reference.so", reference_);
    ASSERT_TRUE(status.ok()) << status.message();
  }
  static void TearDownTestSuite() {
    module_->SetBufferSizeKb(0);
    reference_.reset();
    module_.reset();
  }
  static void SetBufferKb(uint32_t kilobytes) { wmbench::SetBufferKb(*module_, kilobytes); }
  static std::unique_ptr<Module> module_;
  static std::unique_ptr<Module> reference_;
};
std::unique_ptr<Module> Builds::module_;
std::unique_ptr<Module> Builds::reference_;

struct Case {
  DocKind kind;
  size_t bytes;
};

const Case kCases[] = {
    {DocKind::kProse, 256 * 1024},
    {DocKind::kTabular, 256 * 1024},
    {DocKind::kLookAhead, 24 * 1024},
};
const uint32_t kBuffersKb[] = {1, 2, 64};  // 2: the default, WM_OPTION_BUFFER_KB unset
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
      EXPECT_TRUE(SameFileCalls(optimised.fileCalls, reference.fileCalls));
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
        EXPECT_TRUE(SameFileCalls(optimised.fileCalls, oneChunk.fileCalls));
      }
      EXPECT_GT(CountOf(reference.fileCalls, WMH_FILE_SEEK),
                CountOf(optimised.fileCalls, WMH_FILE_SEEK) +
                    size_t(referenceChunkStartsLeavingTheBuffer));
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
void SeekBack(const wmhost::Session &s, uint64_t chars) {
  if (chars % 97 != 0) return;
  int32_t position = s.Tell() - 1;
  s.entries().streamSeek(s.stream(), &position);
}

void ReopenAttribute2(const wmhost::Session &s, uint64_t chars) {
  if (chars % 89 != 0) return;
  WmSavedState saved;
  s.entries().getData(&saved, s.proc());
  saved.attr2Open = 1;
  s.entries().setData(&saved, s.proc());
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
        EXPECT_TRUE(SameFileCalls(optimised.fileCalls, reference.fileCalls) ||
                    c.kind == DocKind::kLookAhead);
      }
    }
  }
}

// The documents exercise what the optimisations touch: tab sets at chunk
// starts, stops aligned by the look-ahead, and look-aheads that settle.
TEST_F(Builds, DocumentsReachTheOptimisedPaths) {
  auto count = [](const Transcript &t, int32_t id, int32_t arg0) {
    size_t n = 0;
    for (const wmh_event &c : t.calls) n += c.routine == id && c.args[0] == arg0 ? 1 : 0;
    return n;
  };
  SetBufferKb(2);
  const Transcript prose =
      Transcribe(*module_, MakeDocument(DocKind::kProse, 64 * 1024), ReadMode::kPerParagraph);
  EXPECT_GE(count(prose, SO_SET_PROPERTY, SO_PROPERTY_TAB_SET_END), size_t(prose.streamReads));
  EXPECT_GT(count(prose, SO_EMIT_SPECIAL, SO_SPECIAL_TAB), 0u);
  const Transcript tabular =
      Transcribe(*module_, MakeDocument(DocKind::kTabular, 64 * 1024), ReadMode::kOneChunk);
  EXPECT_GT(count(tabular, SO_EMIT_TAB_STOP, SO_TAB_ALIGNED), 0u);
}

}  // namespace
}  // namespace wmbench
