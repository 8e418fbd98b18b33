// The program's use of the host library's driver: option 112 reaches the
// module, the breaks are told apart and counted, chunked reading takes one
// read per break, the output goes out in pieces as it is made.
#include "driver/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "convert/convert.h"
#include "tool_harness.h"

namespace wmtool::testing {
namespace {

// The sizes the module asks the file object for, from its call log.
std::vector<uint32_t> ReadSizes(const std::vector<uint8_t> &bytes) {
  const std::unique_ptr<wmhost::MemoryFile> file = wmhost::MemoryFile::Own(bytes, "memory");
  file->LogCalls(true);
  TraceSink sink;
  wmhost::Session session(TheModule(), *file, sink, {});
  EXPECT_TRUE(session.Run().ok());
  std::vector<uint32_t> wanted;
  for (const wmh_file_call &call : file->log()) {
    if (call.kind == WMH_FILE_READ) wanted.push_back(static_cast<uint32_t>(call.a));
  }
  return wanted;
}

// Output taken in pieces, or refused.
struct Pieces : wmhost::ByteOutput {
  bool Write(const char *bytes, size_t count) override {
    if (refuse) return false;
    pieces.emplace_back(bytes, count);
    return true;
  }
  std::string Joined() const {
    std::string all;
    for (const std::string &p : pieces) all += p;
    return all;
  }
  bool refuse = false;
  std::vector<std::string> pieces;
};

TEST(Session, BufferSizeOptionReachesTheModule) {
  const std::vector<uint8_t> bytes = Write(std::string(5000, 'x'));
  ASSERT_TRUE(TheModule().SetBufferSizeKb(1).ok());
  const std::vector<uint32_t> small = ReadSizes(bytes);
  ASSERT_TRUE(TheModule().SetBufferSizeKb(8).ok());
  const std::vector<uint32_t> large = ReadSizes(bytes);
  ASSERT_FALSE(small.empty());
  ASSERT_FALSE(large.empty());
  EXPECT_EQ(small[0], 1024u);
  EXPECT_EQ(large[0], 8192u);
  EXPECT_GT(small.size(), large.size());
}

TEST(Session, CountsParagraphsAndPageBreaksAndReadsPerChunk) {
  const std::string source = "one\n{page}\ntwo\n\n{page}\n{page}\nthree";
  for (bool chunked : {false, true}) {
    TraceSink sink;
    SessionOptions options;
    options.chunked = chunked;
    const SessionResult r = Decode(source, sink, options);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.openResult, 0);
    EXPECT_EQ(r.paragraphs, 4);
    EXPECT_EQ(r.pageBreaks, 3);
    EXPECT_EQ(r.reads, chunked ? 8 : 1);
  }
}

TEST(Session, RefusedFileIsReportedAfterTheOpenOnly) {
  TraceSink sink;
  const SessionResult r = DecodeBytes({'p', 'l', 'a', 'i', 'n'}, sink);
  EXPECT_EQ(r.openResult, 9);
  EXPECT_EQ(r.error, wmhost::kNotADocument);
  EXPECT_EQ(r.reads, 0);
  EXPECT_EQ(sink.output(), "{\"call\":\"VwStreamOpen\",\"result\":9}\n");
}

// The output of a whole conversion of the document.
wmhost::Status ConvertInto(const std::vector<uint8_t> &bytes, wmhost::ByteOutput &out,
                           wmh_run_result &result) {
  const std::unique_ptr<wmhost::MemoryFile> file = wmhost::MemoryFile::Own(bytes, "memory");
  wmhost::ConvertOptions options;
  options.format = WMH_FORMAT_EVENTS;
  return wmhost::Convert(TheModule(), *file, options, out, &result);
}

TEST(Session, OutputGoesOutInPiecesAndAFailureStopsReading) {
  std::string source;
  for (int i = 0; i < 400; ++i) source += std::string(100, 'a') + "\n";
  const std::vector<uint8_t> bytes = Write(source);
  Pieces pieces;
  wmh_run_result result{};
  EXPECT_TRUE(ConvertInto(bytes, pieces, result).ok());
  EXPECT_GT(pieces.pieces.size(), 1u);
  EXPECT_TRUE(pieces.Joined() == Events(source));

  Pieces failing;
  failing.refuse = true;
  const wmhost::Status status = ConvertInto(bytes, failing, result);
  EXPECT_EQ(status.code(), WMH_ERR_OUTPUT);
  EXPECT_EQ(result.reads, 1);
  EXPECT_LT(result.paragraphs, 400);
}

TEST(Session, OneLongParagraphGoesOutAsItIsDecoded) {
  // A paragraph of a megabyte: its trace goes out in pieces long before its
  // break, and never piles up far beyond one piece.
  const std::string source = std::string(1 << 20, 'x');
  Pieces pieces;
  wmh_run_result result{};
  const wmhost::Status status = ConvertInto(Write(source), pieces, result);
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(result.paragraphs, 1);
  EXPECT_GT(pieces.pieces.size(), 100u);
  size_t firstWithBreak = pieces.pieces.size(), largest = 0;
  for (size_t i = 0; i < pieces.pieces.size(); ++i) {
    if (firstWithBreak == pieces.pieces.size() &&
        pieces.pieces[i].find("SOEmitBreak") != std::string::npos) {
      firstWithBreak = i;
    }
    largest = std::max(largest, pieces.pieces[i].size());
  }
  EXPECT_GT(firstWithBreak, 100u);
  EXPECT_LT(largest, 1u << 19);
  EXPECT_TRUE(pieces.Joined() == Events(source));
}

TEST(Session, CountsTheCharactersReadPastTheEnd) {
  // A literal escape whose character lies past the end of the file, and a
  // document read to its end without one.
  std::vector<uint8_t> cut = Write("ab");
  cut.insert(cut.end(), {0, 8, 27, 2, 16});
  TraceSink sink;
  EXPECT_EQ(DecodeBytes(cut, sink).charsPastEnd, 1);
  // The same at the end of a document many times the module's buffer,
  // read in full for most of it.
  std::vector<uint8_t> longCut = Write(std::string(100000, 'x') + "\nab");
  longCut.insert(longCut.end(), {0, 8, 27, 2, 16});
  TraceSink longSink;
  EXPECT_EQ(DecodeBytes(longCut, longSink).charsPastEnd, 1);
  TraceSink whole;
  EXPECT_EQ(Decode("ab{lit c}", whole).charsPastEnd, 0);
}

TEST(Session, PastEndCounterFindsTheCharacterInEveryPlaceOfARun) {
  // Runs shorter than a block, of whole blocks and with a tail, the
  // character first, last, at a block's edge, and more than once.
  for (size_t length : {1u, 3u, 15u, 16u, 17u, 33u, 1024u}) {
    for (size_t at : {size_t{0}, length / 2, length - 1, size_t{15}, size_t{16}}) {
      if (at >= length) continue;
      std::vector<int32_t> chars(length, 'x');
      chars[at] = SO_CHAR_PAST_END;
      chars[length - 1 - at] = SO_CHAR_PAST_END;
      PastEndCounter counter;
      counter.Characters(chars.data(), chars.size());
      EXPECT_EQ(counter.count(), std::count(chars.begin(), chars.end(), SO_CHAR_PAST_END))
          << length << " " << at;
    }
  }
}

TEST(Session, ASinkRunningOutOfMemoryEndsTheRun) {
  // The sink fails on the first run of characters, a full one: the run
  // ends with the failure, and the sink hears nothing more.
  struct Failing : Sink {
    void Characters(const int32_t *, size_t) override {
      ++calls;
      throw std::bad_alloc();
    }
    void Break(int32_t, int32_t, uint16_t, wmhost::BreakKind) override { ++calls; }
    int calls = 0;
  };
  const std::unique_ptr<wmhost::MemoryFile> file =
      wmhost::MemoryFile::Own(Write(std::string(5000, 'x') + "\ny"), "memory");
  Failing sink;
  wmhost::Session session(TheModule(), *file, sink, {});
  EXPECT_EQ(session.Run().code(), WMH_ERR_NO_MEMORY);
  EXPECT_EQ(sink.calls, 1);
}

}  // namespace
}  // namespace wmtool::testing
