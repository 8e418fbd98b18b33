// The session driver as a host: option 112 reaches the module, the breaks
// are told apart and counted, chunked reading takes one read per break.
#include <gtest/gtest.h>

#include "events_sink.h"
#include "tool_harness.h"

namespace wmtool::testing {
namespace {

// The sizes the module asks the file object for, through a wrapped slot.
std::vector<uint32_t> g_wanted;
decltype(HostFile::read) g_read = nullptr;
int32_t RecordingRead(HostFile *f, void *buffer, uint32_t wanted, uint32_t *count) {
  g_wanted.push_back(wanted);
  return g_read(f, buffer, wanted, count);
}

std::vector<uint32_t> ReadSizes(const std::vector<uint8_t> &bytes) {
  std::unique_ptr<DocumentFile> file = DocumentFile::FromBytes(bytes);
  g_wanted.clear();
  g_read = file->host()->read;
  file->host()->read = RecordingRead;
  EventsSink sink;
  EXPECT_TRUE(RunDocument(TheModule(), *file, sink).ok());
  return g_wanted;
}

TEST(Session, BufferSizeOptionReachesTheModule) {
  const std::vector<uint8_t> bytes = Write(std::string(5000, 'x'));
  std::string error;
  ASSERT_TRUE(TheModule().SetBufferSizeKb(1, error)) << error;
  const std::vector<uint32_t> small = ReadSizes(bytes);
  ASSERT_TRUE(TheModule().SetBufferSizeKb(8, error)) << error;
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
    EventsSink sink;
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
  EventsSink sink;
  const SessionResult r = DecodeBytes({'p', 'l', 'a', 'i', 'n'}, sink);
  EXPECT_EQ(r.openResult, 9);
  EXPECT_EQ(r.error, kNotADocument);
  EXPECT_EQ(r.reads, 0);
  EXPECT_EQ(sink.output(), "{\"call\":\"VwStreamOpen\",\"result\":9}\n");
}

TEST(Session, DrainTakesTheOutputInPiecesAndAFailureStopsReading) {
  std::string source;
  for (int i = 0; i < 400; ++i) source += std::string(100, 'a') + "\n";
  const std::string whole = Events(source);
  std::string drained;
  int pieces = 0;
  EventsSink sink;
  SessionOptions options;
  options.drain = [&](std::string &pending, std::string &) {
    drained += pending;
    pending.clear();
    ++pieces;
    return true;
  };
  EXPECT_TRUE(Decode(source, sink, options).ok());
  EXPECT_GT(pieces, 1);
  EXPECT_TRUE(drained + sink.output() == whole);

  EventsSink failing;
  options.drain = [](std::string &, std::string &error) {
    error = "disk full";
    return false;
  };
  const SessionResult r = Decode(source, failing, options);
  EXPECT_EQ(r.error, "disk full");
  EXPECT_EQ(r.reads, 1);
  EXPECT_LT(r.paragraphs, 400);
}

TEST(Session, OneLongParagraphIsDrainedAsItIsDecoded) {
  // A paragraph of a megabyte: its trace is taken away in pieces long
  // before its break, and never piles up far beyond one piece.
  const std::string source = std::string(1 << 20, 'x');
  std::string drained;
  size_t pieces = 0, largest = 0;
  int breaksAtFirstDrain = -1;
  EventsSink sink;
  SessionOptions options;
  options.drain = [&](std::string &pending, std::string &) {
    if (pieces++ == 0) breaksAtFirstDrain = sink.output().find("SOEmitBreak") != std::string::npos;
    largest = std::max(largest, pending.size());
    drained += pending;
    pending.clear();
    return true;
  };
  const SessionResult r = Decode(source, sink, options);
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.paragraphs, 1);
  EXPECT_GT(pieces, 100u);
  EXPECT_EQ(breaksAtFirstDrain, 0);
  EXPECT_LT(largest, 1u << 19);
  EXPECT_TRUE(drained + sink.output() == Events(source));
}

TEST(Session, CountsTheCharactersReadPastTheEnd) {
  // A literal escape whose character lies past the end of the file, and a
  // document read to its end without one.
  std::vector<uint8_t> cut = Write("ab");
  cut.insert(cut.end(), {0, 8, 27, 2, 16});
  EventsSink sink;
  EXPECT_EQ(DecodeBytes(cut, sink).charsPastEnd, 1);
  EventsSink whole;
  EXPECT_EQ(Decode("ab{lit c}", whole).charsPastEnd, 0);
}

}  // namespace
}  // namespace wmtool::testing
