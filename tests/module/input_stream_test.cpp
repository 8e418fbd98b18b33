// The buffered input stream, watched through the host calls it makes: the
// buffer size from option WM_OPTION_BUFFER_KB, sequential loads, the end of the file,
// positioning inside and outside the buffer, the 32- and 64-bit host paths,
// host failures and what the host hands back.
//
// The stream is driven by the decoder (VwStreamRead) without an open, over
// files made of paragraph records: each record holds one letter repeated
// and a byte 13, so the text that arrives tells which records were read.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_host.h"
#include "wordmarc_format.h"

using namespace wmtest;

namespace {

class BufferedInput : public ::testing::Test {
 protected:
  void SetUp() override {
    HostMemoryReset();
    UTClearAllGlobalOptions();
  }
  void TearDown() override { UTClearAllGlobalOptions(); }
};

// A file of paragraph records of the given total sizes, letters A, B, C, ...
Doc Paragraphs(std::initializer_list<size_t> recordSizes) {
  Doc doc;
  char letter = 'A';
  for (size_t size : recordSizes) {
    doc.Record(Bytes(size - 5, static_cast<uint8_t>(letter)) + Bytes{13});
    ++letter;
  }
  return doc;
}

// 5000 bytes: records at 0, 1024, 2048, 3072 and 4096.
Doc FiveThousand() { return Paragraphs({1024, 1024, 1024, 1024, 904}); }

std::string Letters(const std::string &text) {
  std::string letters;
  for (char c : text)
    if (letters.empty() || letters.back() != c) letters += c;
  return letters;
}

// The first read size the host was asked for.
int64_t FirstReadSize(const wmhost::File &file) {
  for (const wmh_file_call &c : file.log())
    if (c.kind == WMH_FILE_READ) return c.a;
  return -1;
}

std::string Load(int64_t at, int64_t delivered, int wanted = WM_DEFAULT_BUFFER_BYTES) {
  return "query(24) = 1\ntell -> " + std::to_string(at) + " = 0\nread(" + std::to_string(wanted) +
         ") -> " + std::to_string(delivered) + " = 0\n";
}

}  // namespace

TEST_F(BufferedInput, BufferSizeComesFromOption112InKilobytes) {
  constexpr int64_t kDefault = WM_DEFAULT_BUFFER_BYTES;
  struct Case {
    bool set;
    uint32_t kilobytes;
    int64_t bytes;
  } cases[] = {
      {false, 0, kDefault},       // unavailable
      {true, 8, 8192},            //
      {true, 1, 1024},            //
      {true, 0, kDefault},        // a zero-byte buffer would read every document as empty
      {true, 2097152, kDefault},  // 2^31 bytes: beyond a signed 32-bit count
      {true, 4194304, kDefault},  // 2^32 bytes: would wrap to 0
      {true, 4194305, kDefault},  // 2^32 + 1024 bytes: would wrap to 1024
      {true, 0xFFFFFFFF, kDefault},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kilobytes);
    UTClearAllGlobalOptions();
    if (c.set) UTSetBufferSizeKb(c.kilobytes);
    Session s(FiveThousand());
    EXPECT_EQ(UTGetGlobalOptionCalls(), 1);  // once per stream
    s.Read();
    EXPECT_EQ(FirstReadSize(s.file), c.bytes);
    EXPECT_EQ(Letters(s.recorder.Text()), "ABCDE");
  }
}

TEST_F(BufferedInput, SequentialLoadsCoverTheFileAndTheEndIsSticky) {
  struct Case {
    Doc doc;
    std::string loads;
  } cases[] = {
      {FiveThousand(), Load(0, 2048) + Load(2048, 2048) + Load(4096, 904) + Load(5000, 0)},
      // A length that is a multiple of the buffer: one more load delivers nothing.
      {Paragraphs({1024, 1024, 1024, 1024}), Load(0, 2048) + Load(2048, 2048) + Load(4096, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.doc.size());
    Session s(c.doc);
    EXPECT_EQ(s.Tell(), 0);
    EXPECT_TRUE(s.file.log().empty());
    s.Read();
    EXPECT_EQ(LogText(s.file), c.loads);
    EXPECT_EQ(s.Tell(), static_cast<int32_t>(c.doc.size()));
    EXPECT_EQ(s.recorder.events.back(), "break 2 0");

    // Past the end every read tries the host again and finds nothing.
    const size_t mark = s.file.log().size();
    s.recorder.Take();
    s.Read();
    EXPECT_EQ(LogText(s.file, mark), Load(static_cast<int64_t>(c.doc.size()), 0));
    EXPECT_EQ(s.recorder.events.back(), "break 2 0");
    EXPECT_EQ(s.Tell(), static_cast<int32_t>(c.doc.size()));
  }
}

TEST_F(BufferedInput, SeekInsideTheBufferCallsNoHost) {
  Session s(Paragraphs({100, 100, 100}));
  s.recorder.StopAtEveryBreak();
  s.Read();
  EXPECT_EQ(Letters(s.recorder.Text()), "A");
  EXPECT_EQ(s.Tell(), 100);
  const size_t mark = s.file.log().size();

  for (int32_t target : {0, 200, 100}) {
    SCOPED_TRACE(target);
    s.recorder.Take();
    EXPECT_EQ(s.Seek(target), WM_OK);
    EXPECT_EQ(s.Tell(), target);
    s.Read();
    EXPECT_EQ(Letters(s.recorder.Text()), std::string(1, static_cast<char>('A' + target / 100)));
  }
  EXPECT_EQ(LogText(s.file, mark), "");
}

TEST_F(BufferedInput, SeekOutsideTheBufferGoesToTheHostOnce) {
  Session s(FiveThousand());
  s.recorder.StopAtEveryBreak();
  s.Read();  // loads 0..2047, stops after record A
  size_t mark = s.file.log().size();

  // The first offset past the buffer: the host seeks there, and the refill
  // finds it there and reads without seeking again.
  EXPECT_EQ(s.Seek(2048), WM_OK);
  EXPECT_EQ(s.Tell(), 2048);
  s.recorder.Take();
  s.Read();
  EXPECT_EQ(Letters(s.recorder.Text()), "C");
  EXPECT_EQ(LogText(s.file, mark), "seek(0, 2048) = 0\n" + Load(2048, 2048));

  // Before the buffer's start.
  mark = s.file.log().size();
  EXPECT_EQ(s.Seek(1024), WM_OK);
  s.recorder.Take();
  s.Read();
  EXPECT_EQ(Letters(s.recorder.Text()), "B");
  EXPECT_EQ(LogText(s.file, mark), "seek(0, 1024) = 0\n" + Load(1024, 2048));
}

TEST_F(BufferedInput, NegativePositionsAreNeverInsideTheBuffer) {
  for (int32_t target : {-1, -2048, INT_MIN}) {
    SCOPED_TRACE(target);
    Session s(FiveThousand());
    s.recorder.StopAtEveryBreak();
    s.Read();
    const size_t mark = s.file.log().size();
    EXPECT_EQ(s.Seek(target),
              WM_POSITION_FAILED);  // the memory host refuses offsets before the file
    EXPECT_EQ(LogText(s.file, mark), "seek(0, " + std::to_string(target) + ") = -1\n");
    EXPECT_EQ(s.Tell(), target);
  }
}

TEST_F(BufferedInput, HostPathFollowsTheQueryAndTheSixtyFourBitSlots) {
  struct Case {
    int32_t queryAnswer;
    bool slots64;
    bool expect64;
  } cases[] = {{0, true, true}, {0, false, false}, {1, true, false}, {-1, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "query " << c.queryAnswer << " slots " << c.slots64);
    Session s(FiveThousand());
    EditFaults(s.file, [&](wmh_file_faults &f) {
      f.path = WMH_PATH_CUSTOM;
      f.query_answer = c.queryAnswer;
      f.offer_seek64 = f.offer_tell64 = c.slots64;
    });
    s.recorder.StopAtEveryBreak();
    s.Read();
    s.Read();                 // records A and B, both from the first load
    s.file.SetPosition(100);  // the host moved its file position meanwhile
    size_t mark = s.file.log().size();
    s.recorder.Take();
    s.Read();
    EXPECT_EQ(Letters(s.recorder.Text()), "C");
    const std::string query = "query(24) = " + std::to_string(c.queryAnswer) + "\n";
    EXPECT_EQ(LogText(s.file, mark),
              c.expect64 ? query + "tell64 -> 100\nseek64(0, 2048) = 0\nread(2048) -> 2048 = 0\n"
                         : query + "tell -> 100 = 0\nseek(0, 2048) = 0\nread(2048) -> 2048 = 0\n");

    // VwStreamSeek leaves the buffer through the 32-bit seek on either path.
    mark = s.file.log().size();
    EXPECT_EQ(s.Seek(0), WM_OK);
    s.recorder.Take();
    s.Read();
    EXPECT_EQ(Letters(s.recorder.Text()), "A");
    EXPECT_EQ(LogText(s.file, mark), "seek(0, 0) = 0\n" + query +
                                         (c.expect64 ? "tell64 -> 0\n" : "tell -> 0 = 0\n") +
                                         "read(2048) -> 2048 = 0\n");
  }
}

TEST_F(BufferedInput, FailedSeekInARefillEndsTheChunkAndIsTriedAgain) {
  Session s(FiveThousand());
  s.recorder.StopAtEveryBreak();
  s.Read();
  s.Read();  // records A and B; the next record needs a load at 2048
  s.file.SetPosition(0);
  EditFaults(s.file, [](wmh_file_faults &f) { f.fail_seek_call = 1; });
  size_t mark = s.file.log().size();
  s.recorder.Take();
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), "spacing 3 0 0 0, property 13 0 0 0, break 2 0");
  EXPECT_EQ(LogText(s.file, mark), "query(24) = 1\ntell -> 0 = 0\nseek(0, 2048) = -1\n");
  EXPECT_EQ(s.Tell(), 2048);

  mark = s.file.log().size();
  s.recorder.Take();
  s.Read();
  EXPECT_EQ(Letters(s.recorder.Text()), "C");
  EXPECT_EQ(LogText(s.file, mark),
            "query(24) = 1\ntell -> 0 = 0\nseek(0, 2048) = 0\nread(2048) -> 2048 = 0\n");
}

TEST_F(BufferedInput, FailedReadEndsTheChunkAndIsTriedAgain) {
  Session s(FiveThousand());
  s.recorder.StopAtEveryBreak();
  s.Read();
  s.Read();
  EditFaults(s.file, [](wmh_file_faults &f) { f.fail_read_call = 2; });  // the load at 2048
  s.recorder.Take();
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), "spacing 3 0 0 0, property 13 0 0 0, break 2 0");
  EXPECT_EQ(s.Tell(), 2048);  // the garbage count of the failed read is disregarded
  s.recorder.Take();
  s.Read();
  EXPECT_EQ(Letters(s.recorder.Text()), "C");
}

TEST_F(BufferedInput, FailedSeekInVwStreamSeekKeepsTheRequestedPosition) {
  Session s(FiveThousand());
  s.recorder.StopAtEveryBreak();
  s.Read();
  EditFaults(s.file, [](wmh_file_faults &f) { f.fail_seek_call = 1; });
  size_t mark = s.file.log().size();
  EXPECT_EQ(s.Seek(3072), WM_POSITION_FAILED);
  EXPECT_EQ(s.Tell(), 3072);
  EXPECT_EQ(LogText(s.file, mark), "seek(0, 3072) = -1\n");

  // The next read seeks again before it reads.
  mark = s.file.log().size();
  s.recorder.Take();
  s.Read();
  EXPECT_EQ(Letters(s.recorder.Text()), "D");
  EXPECT_EQ(LogText(s.file, mark),
            "query(24) = 1\ntell -> 2048 = 0\nseek(0, 3072) = 0\nread(2048) -> 1928 = 0\n");
}

TEST_F(BufferedInput, ShortReadsLoadBackToBackWithoutSeeking) {
  for (uint32_t most : {1u, 7u, 100u, 2047u}) {
    SCOPED_TRACE(most);
    Session s(FiveThousand());
    EditFaults(s.file, [most](wmh_file_faults &f) { f.max_read_bytes = most; });
    s.Read();
    EXPECT_EQ(Letters(s.recorder.Text()), "ABCDE");
    EXPECT_EQ(s.recorder.Text().size(), 4u * 1019 + 899);
    EXPECT_EQ(s.file.counters().seeks, 0u);
    EXPECT_EQ(s.Tell(), 5000);
    int64_t expectedAt = 0;
    int64_t toldAt = -1;
    for (const wmh_file_call &c : s.file.log()) {
      if (c.kind == WMH_FILE_TELL) toldAt = c.b;
      if (c.kind != WMH_FILE_READ) continue;
      EXPECT_EQ(c.a, 2048);
      ASSERT_EQ(toldAt, expectedAt);
      expectedAt += c.b;
    }
    EXPECT_EQ(expectedAt, 5000);
  }
}

TEST_F(BufferedInput, OverstatedReadCountDoesNotRunPastTheBuffer) {
  Session s(FiveThousand());
  EditFaults(s.file, [](wmh_file_faults &f) {
    f.overstate_read_call = 1;
    f.overstate_by = 1000000;
  });
  s.recorder.StopAtEveryBreak();
  s.Read();
  EXPECT_EQ(s.recorder.Text(), std::string(1019, 'A'));
  EXPECT_TRUE(s.ReadToEnd());
  EXPECT_EQ(Letters(s.recorder.Text()), "ABCDE");
  EXPECT_EQ(s.file.counters().seeks,
            0u);  // the second load starts where the first one really ended
}

// The bytes a host claims but did not place read as zeros, never as what the
// heap held before.  Buffers of the stream's size filled with 0xAA are
// freed first, for an unzeroed buffer to take over.  The document is one
// record header and an escape 8 that reads a position and 100 characters
// from behind the file's five bytes: a position of 0 lowers, 0xAA raises.
TEST_F(BufferedInput, OverstatedReadCountExposesOnlyZerosBehindThePlacedBytes) {
  std::vector<void *> used;
  for (int i = 0; i < 8; ++i) {
    used.push_back(std::malloc(WM_DEFAULT_BUFFER_BYTES));
    std::memset(used.back(), 0xAA, WM_DEFAULT_BUFFER_BYTES);
  }
  for (void *buffer : used) std::free(buffer);

  Session s(Bytes{0x01, 0x00} + Esc(102, wmformat::kEscPositionedRun));
  EditFaults(s.file, [](wmh_file_faults &f) {
    f.overstate_read_call = 1;
    f.overstate_by = 200;
  });
  s.Read();
  ASSERT_GE(s.recorder.events.size(), 3u);
  EXPECT_EQ(s.recorder.events[2], "property 8 " + std::to_string(SO_ATTRIBUTE_LOWERED) + " 1 0");
  std::vector<std::string> chars;
  for (const std::string &e : s.recorder.events)
    if (e.rfind("char ", 0) == 0) chars.push_back(e);
  EXPECT_EQ(chars, std::vector<std::string>(100, "char 0"));
  EXPECT_TRUE(s.recorder.AtEnd());
}

TEST_F(BufferedInput, TellReportsWithoutCallingTheHost) {
  Session s(FiveThousand());
  EXPECT_EQ(s.Tell(), 0);
  EXPECT_TRUE(s.file.log().empty());
  s.recorder.StopAtEveryBreak();
  s.Read();
  const size_t mark = s.file.log().size();
  EXPECT_EQ(s.Tell(), 1024);
  EXPECT_EQ(s.Tell(), 1024);
  EXPECT_EQ(LogText(s.file, mark), "");
}

TEST_F(BufferedInput, LocalDownHandsBackTheFileWithoutCallingIt) {
  const std::unique_ptr<wmhost::MemoryFile> file = MakeFile(FiveThousand().bytes);
  ProcBlock *proc = VwAllocProc();
  InputStream *stream = nullptr;
  VwLocalUp(file->host(), &stream, proc);
  ASSERT_NE(stream, nullptr);
  HostFile *back = nullptr;
  VwLocalDown(stream, &back);
  EXPECT_EQ(back, file->host());
  EXPECT_TRUE(file->log().empty());
  VwFreeProc(proc);
}

TEST_F(BufferedInput, NullStreamIsRefused) {
  int32_t position = 77;
  EXPECT_EQ(VwStreamTell(nullptr, &position), WM_POSITION_FAILED);
  EXPECT_EQ(VwStreamSeek(nullptr, &position), WM_POSITION_FAILED);
  const std::unique_ptr<wmhost::MemoryFile> file = MakeFile();
  HostFile *back = file->host();
  VwLocalDown(nullptr, &back);
  EXPECT_EQ(back, nullptr);
}
