// The file objects: opening paths and descriptors, what each misbehaviour
// does to the slot calls, the counters and the call log, and caller streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "break_kind.h"
#include "host_test_support.h"

namespace wmhtest {
namespace {

const Bytes kDigits = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// One read through the slot: the status, the count it stored, the bytes.
struct ReadResult {
  int32_t status;
  uint32_t count;
  std::string bytes;
};
ReadResult Read(HostFile *f, uint32_t wanted, uint8_t fill = '-') {
  std::string buffer(wanted, static_cast<char>(fill));
  uint32_t count = 99999;
  const int32_t status = f->read(f, buffer.data(), wanted, &count);
  return {status, count, buffer};
}

int64_t Tell(HostFile *f) {
  int32_t p = -99;
  return f->tell(f, &p) == 0 ? p : -1;
}

wmh_file *Faulty(const wmh_file_faults &faults, const Bytes &bytes = kDigits) {
  wmh_file *file = MemoryFile(bytes);
  wmh_error error{};
  EXPECT_EQ(wmh_file_set_faults(file, &faults, &error), WMH_OK) << error.message;
  return file;
}

TEST(File, OpeningRefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    int status;
    std::string message;
  } cases[] = {
      {dir.File("missing.wm"), WMH_ERR_FILE,
       dir.File("missing.wm") + ": No such file or directory"},
      {dir.File(""), WMH_ERR_FILE, dir.File("") + ": is a directory"},
      {fifo, WMH_ERR_FILE, fifo + ": not a regular file: a FIFO"},  // no writer: must not wait
      {"/dev/zero", WMH_ERR_FILE, "/dev/zero: not a regular file: a character device"},
  };
  for (const Case &c : cases) {
    wmh_file *file = nullptr;
    wmh_error error{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wmh_file_open(c.path.c_str(), &file, &error), c.status) << c.path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(error.message, c.message);
  }
}

TEST(File, ARegularFileIsReadWhereItLiesAndAPipeIntoMemory) {
  TempDir dir;
  const Bytes memo = Memo();
  const std::string path = dir.Put("memo.wm", memo);
  wmh_file *byPath = nullptr;
  wmh_error error{};
  ASSERT_EQ(wmh_file_open(path.c_str(), &byPath, &error), WMH_OK) << error.message;
  EXPECT_EQ(wmh_file_size(byPath), static_cast<int64_t>(memo.size()));
  EXPECT_EQ(wmh_file_byte_at(byPath, 0), memo[0]);
  EXPECT_EQ(wmh_file_byte_at(byPath, static_cast<int64_t>(memo.size()) - 1), memo.back());
  EXPECT_EQ(wmh_file_byte_at(byPath, static_cast<int64_t>(memo.size())), -1);
  const std::string text = Convert(byPath, WMH_FORMAT_TEXT);
  EXPECT_EQ(text, Convert(memo, WMH_FORMAT_TEXT));
  wmh_file_free(byPath);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], memo.data(), memo.size()), static_cast<ssize_t>(memo.size()));
  close(fds[1]);
  wmh_file *piped = nullptr;
  ASSERT_EQ(wmh_file_from_fd(fds[0], 1, &piped, &error), WMH_OK) << error.message;
  EXPECT_EQ(wmh_file_size(piped), static_cast<int64_t>(memo.size()));
  EXPECT_EQ(Convert(piped, WMH_FORMAT_TEXT), text);
  wmh_file_free(piped);
  EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);  // taken over and closed
}

TEST(File, ARegularFileGivesEveryReadAndLookItsOwnBytes) {
  // Bytes without a pattern, over several of the blocks such a file is read in.
  Bytes bytes(700 * 1024 + 17);
  uint32_t seed = 12345;
  for (uint8_t &b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  const int64_t size = static_cast<int64_t>(bytes.size());
  TempDir dir;
  const std::string path = dir.Put("noise.bin", bytes);
  wmh_file *file = nullptr;
  wmh_error error{};
  ASSERT_EQ(wmh_file_open(path.c_str(), &file, &error), WMH_OK) << error.message;
  HostFile *h = wmh_file_host(file);
  // Small reads on and across a block's end, large ones, seeks back and to
  // the end, and looks behind, ahead and far from the last read.
  const struct {
    int64_t seekTo;
    uint32_t wanted;
    int64_t look;
  } steps[] = {
      {0, 2048, 0},
      {2048, 2048, 4095},
      {262000, 2048, 261000},
      {263900, 4096, 600000},
      {100, 65536, 99},
      {300000, 1, 299999},
      {size - 10, 2048, size - 1},
      {5, 40000, size},
      {262144 - 256, 2048, 0},
      {size - 40000, 65536, size - 40001},
  };
  for (const auto &step : steps) {
    ASSERT_EQ(h->seek(h, WM_HOSTFILE_SEEK_SET, static_cast<int32_t>(step.seekTo)), 0);
    const ReadResult r = Read(h, step.wanted);
    const size_t placed = static_cast<size_t>(std::min<int64_t>(step.wanted, size - step.seekTo));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.count, placed) << step.seekTo;
    EXPECT_TRUE(std::equal(bytes.begin() + step.seekTo, bytes.begin() + step.seekTo + placed,
                           reinterpret_cast<const uint8_t *>(r.bytes.data())))
        << step.seekTo << " " << step.wanted;
    EXPECT_EQ(wmh_file_byte_at(file, step.look), step.look < size ? bytes[step.look] : -1)
        << step.look;
  }
  wmh_file_free(file);
}

TEST(File, EachFaultChangesTheSlotCallsAsDocumented) {
  {
    wmh_file_faults f{};
    f.max_read_bytes = 3;
    wmh_file *file = Faulty(f);
    const ReadResult r = Read(wmh_file_host(file), 8);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.count, 3u);
    EXPECT_EQ(r.bytes, "012-----");
    wmh_file_free(file);
  }
  for (int fromThenOn : {0, 1}) {
    wmh_file_faults f{};
    f.fail_read_call = 2;
    f.fail_reads_from_then_on = fromThenOn;
    f.failed_read_count = 12345;
    wmh_file *file = Faulty(f);
    HostFile *h = wmh_file_host(file);
    EXPECT_EQ(Read(h, 2).status, 0);
    const ReadResult failed = Read(h, 2);
    EXPECT_EQ(failed.status, -1);
    EXPECT_EQ(failed.count, 12345u);
    EXPECT_EQ(Read(h, 2).status, fromThenOn ? -1 : 0);
    wmh_file_counters c{};
    wmh_file_counters_of(file, &c);
    EXPECT_EQ(c.failures, fromThenOn ? 2u : 1u);
    wmh_file_free(file);
  }
  {
    wmh_file_faults f{};
    f.overstate_read_call = 1;
    f.overstate_by = 5;
    wmh_file *file = Faulty(f);
    HostFile *h = wmh_file_host(file);
    EXPECT_EQ(Read(h, 4).count, 9u);
    EXPECT_EQ(Read(h, 4).count, 4u);
    wmh_file_free(file);
  }
  {
    wmh_file_faults f{};
    f.overstate_every_read = 1;
    f.overstate_by = 2;
    wmh_file *file = Faulty(f);
    HostFile *h = wmh_file_host(file);
    EXPECT_EQ(Read(h, 8).count, 10u);
    EXPECT_EQ(Read(h, 8).count, 4u);  // the last two bytes, overstated
    EXPECT_EQ(Read(h, 8).count, 0u);  // nothing placed: nothing overstated
    wmh_file_free(file);
  }
  {
    // A limit of 3: each read of 2 bytes asked for 4, so only 2 of its
    // excess of 5 count; the second read passes the limit, the third is true.
    wmh_file_faults f{};
    f.max_read_bytes = 2;
    f.overstate_every_read = 1;
    f.overstate_by = 5;
    f.overstate_limit = 3;
    wmh_file *file = Faulty(f);
    HostFile *h = wmh_file_host(file);
    EXPECT_EQ(Read(h, 4).count, 7u);
    EXPECT_EQ(Read(h, 4).count, 7u);
    EXPECT_EQ(Read(h, 4).count, 2u);
    wmh_file_reset(file);
    EXPECT_EQ(Read(h, 4).count, 7u);  // a reset starts the count again
    wmh_file_free(file);
  }
  {
    wmh_file_faults f{};
    f.ignore_positions = 1;
    wmh_file *file = Faulty(f);
    HostFile *h = wmh_file_host(file);
    EXPECT_EQ(Read(h, 3).bytes, "012");
    EXPECT_EQ(h->seek(h, WM_HOSTFILE_SEEK_SET, 7), 0);
    EXPECT_EQ(Read(h, 3).bytes, "345");  // reads run on
    EXPECT_EQ(Tell(h), 0);               // and the position never moved
    wmh_file_free(file);
  }
  {
    wmh_file_faults f{};
    f.tell_skew = 7;
    f.fail_seek_call = 1;
    f.fail_tell_call = 2;
    wmh_file *file = Faulty(f);
    HostFile *h = wmh_file_host(file);
    EXPECT_EQ(h->seek(h, WM_HOSTFILE_SEEK_SET, 4), -1);
    EXPECT_EQ(Tell(h), 7);
    EXPECT_EQ(h->seek(h, WM_HOSTFILE_SEEK_END, -2), 0);
    EXPECT_EQ(Tell(h), -1);
    EXPECT_EQ(Tell(h), 15);
    EXPECT_EQ(h->seek(h, 1, 0), -1);  // no whence but from the start and from the end
    EXPECT_EQ(h->seek(h, WM_HOSTFILE_SEEK_SET, -1), -1);
    wmh_file_free(file);
  }
  {
    wmh_file_faults f{};
    f.poison_byte = 0xA5 + 1;
    wmh_file *file = Faulty(f);
    HostFile *h = wmh_file_host(file);
    const ReadResult first = Read(h, 16);
    EXPECT_EQ(first.bytes, "0123456789" + std::string(6, '\xA5'));
    wmh_file_free(file);
  }
}

TEST(File, ThePathChosenIsWhatTheQueryAndTheSlotsOffer) {
  struct Case {
    int32_t path, queryAnswer, seek64, tell64;
    int32_t wantAnswer;
    bool wantSeek64, wantTell64;
  } cases[] = {
      {WMH_PATH_AS_MADE, 0, 0, 0, 0, true, true}, {WMH_PATH_64, 0, 0, 0, 0, true, true},
      {WMH_PATH_32, 0, 0, 0, 1, false, false},    {WMH_PATH_CUSTOM, 0, 1, 0, 0, true, false},
      {WMH_PATH_CUSTOM, 1, 1, 1, 1, true, true},
  };
  for (const Case &c : cases) {
    wmh_file_faults f{};
    f.path = c.path;
    f.query_answer = c.queryAnswer;
    f.offer_seek64 = c.seek64;
    f.offer_tell64 = c.tell64;
    wmh_file *file = Faulty(f);
    HostFile *h = wmh_file_host(file);
    EXPECT_EQ(h->query(h, WM_HOSTFILE_QUERY_64BIT, 0), c.wantAnswer);
    EXPECT_EQ(h->seek64 != nullptr, c.wantSeek64);
    EXPECT_EQ(h->tell64 != nullptr, c.wantTell64);
    wmh_file_free(file);
  }
  wmh_file *file = MemoryFile(kDigits);
  wmh_file_faults bad{};
  bad.path = 9;
  wmh_error error{};
  EXPECT_EQ(wmh_file_set_faults(file, &bad, &error), WMH_ERR_ARGUMENT);
  wmh_file_free(file);
}

TEST(File, CountersAndTheCallLogShowWhatTheModuleAsked) {
  const Bytes memo = Memo();
  wmh_file_faults f{};
  f.path = WMH_PATH_32;
  wmh_file *file = Faulty(f, memo);
  wmh_file_log_calls(file, 1);
  wmh_error error{};
  ASSERT_EQ(wmh_run(Module(), file, nullptr, nullptr, nullptr, nullptr, &error), WMH_OK);
  wmh_file_counters c{};
  wmh_file_counters_of(file, &c);
  EXPECT_EQ(c.first_read_size, static_cast<uint32_t>(WM_DEFAULT_BUFFER_BYTES));
  EXPECT_EQ(c.bytes_requested, c.reads * WM_DEFAULT_BUFFER_BYTES);
  EXPECT_GE(c.bytes_placed, memo.size());
  EXPECT_EQ(c.seeks64 + c.tells64, 0u);
  EXPECT_EQ(c.bad_arguments, 0u);
  ASSERT_EQ(wmh_file_call_count(file), c.reads + c.seeks + c.tells + c.queries);
  wmh_file_call first{};
  ASSERT_EQ(wmh_file_call_at(file, 0, &first), WMH_OK);
  char text[64];
  wmh_file_call_text(&first, text, sizeof text);
  // A new stream asks for the positioning path before its first load.
  EXPECT_STREQ(text, "query(24) = 1");
  EXPECT_EQ(wmh_file_call_at(file, wmh_file_call_count(file), &first), WMH_ERR_ARGUMENT);

  const wmh_file_call read{WMH_FILE_READ, 0, 2048, 100, 0};
  const wmh_file_call tell64{WMH_FILE_TELL64, 0, 0, 7, 0};
  const wmh_file_call seek{WMH_FILE_SEEK, -1, 0, 2048, 0};
  const size_t whole = wmh_file_call_text(&read, text, 5);
  EXPECT_EQ(whole, std::strlen("read(2048) -> 100 = 0"));
  EXPECT_STREQ(text, "read");
  wmh_file_call_text(&tell64, text, sizeof text);
  EXPECT_STREQ(text, "tell64 -> 7");
  wmh_file_call_text(&seek, text, sizeof text);
  EXPECT_STREQ(text, "seek(0, 2048) = -1");

  wmh_file_reset(file);
  wmh_file_counters_of(file, &c);
  EXPECT_EQ(c.reads, 0u);
  EXPECT_EQ(wmh_file_call_count(file), 0u);
  EXPECT_EQ(Convert(file, WMH_FORMAT_TEXT), Convert(memo, WMH_FORMAT_TEXT));
  wmh_file_free(file);
}

TEST(File, ACallersStreamDecodesAsTheSameBytesInMemory) {
  const Bytes memo = Memo();
  const std::string want = Convert(memo, WMH_FORMAT_TEXT);
  const std::string page = Convert(memo, WMH_FORMAT_HTML);  // which knows its page break
  for (bool withTell : {true, false}) {
    for (bool withSeek : {true, false}) {
      Stream s{memo};
      const wmh_stream callbacks{&s, &Stream::Read, withSeek ? &Stream::Seek : nullptr,
                                 withTell ? &Stream::Tell : nullptr, &Stream::Close};
      wmh_file *file = nullptr;
      wmh_error error{};
      ASSERT_EQ(wmh_file_from_stream(&callbacks, &file, &error), WMH_OK) << error.message;
      // Without seek the stream is read whole at once, and its size is known.
      EXPECT_EQ(wmh_file_size(file), withSeek ? -1 : static_cast<int64_t>(memo.size()));
      EXPECT_EQ(Convert(file, WMH_FORMAT_TEXT), want);
      EXPECT_EQ(Convert(file, WMH_FORMAT_HTML), page);
      // The bytes of the last read are known, to tell the breaks apart.
      const int64_t last = static_cast<int64_t>(memo.size()) - 1;
      EXPECT_EQ(wmh_file_byte_at(file, last), memo.back());
      wmh_file_faults ignore{};
      ignore.ignore_positions = 1;
      EXPECT_EQ(wmh_file_set_faults(file, &ignore, &error), withSeek ? WMH_ERR_ARGUMENT : WMH_OK);
      EXPECT_EQ(s.closes, 0);
      wmh_file_free(file);
      EXPECT_EQ(s.closes, 1);
    }
  }
}

TEST(File, AStreamReadAByteAtATimeStillTellsPageBreaksFromParagraphBreaks) {
  // The page byte behind a record's trailer lies three reads back: the
  // stream keeps the last bytes read in a row for it.
  const Bytes memo = Memo();
  wmh_run_result inMemory{};
  wmh_file *file = MemoryFile(memo);
  ASSERT_EQ(wmh_run(Module(), file, nullptr, nullptr, nullptr, &inMemory, nullptr), WMH_OK);
  wmh_file_free(file);
  ASSERT_GT(inMemory.page_breaks, 0);
  Stream s{memo};
  s.maxRead = 1;
  const wmh_stream callbacks{&s, &Stream::Read, &Stream::Seek, &Stream::Tell, nullptr};
  wmh_error error{};
  ASSERT_EQ(wmh_file_from_stream(&callbacks, &file, &error), WMH_OK);
  wmh_run_result byteByByte{};
  ASSERT_EQ(wmh_run(Module(), file, nullptr, nullptr, nullptr, &byteByByte, &error), WMH_OK);
  wmh_file_free(file);
  EXPECT_EQ(byteByByte.paragraphs, inMemory.paragraphs);
  EXPECT_EQ(byteByByte.page_breaks, inMemory.page_breaks);
  EXPECT_EQ(byteByByte.unknown_breaks, 0);
}

TEST(File, AFailingCallersStreamFailsTheRunThatReadIt) {
  const Bytes memo = Memo();
  for (int failing : {1, 2}) {
    Stream s{memo};
    s.failReadCall = failing;  // 1: during the open; 2: while decoding
    const wmh_stream callbacks{&s, &Stream::Read, &Stream::Seek, &Stream::Tell, nullptr};
    wmh_file *file = nullptr;
    wmh_error error{};
    ASSERT_EQ(wmh_file_from_stream(&callbacks, &file, &error), WMH_OK);
    wmh_convert_options options{};
    wmh_buffer out{};
    EXPECT_EQ(wmh_convert_to_buffer(Module(), file, &options, &out, nullptr, &error), WMH_ERR_FILE);
    EXPECT_STREQ(error.message, "stream: reading failed: the stream's read failed");
    wmh_buffer_free(&out);
    wmh_file_free(file);
  }
  // Pulled, the failure stands: no paragraph decoded before it comes after it.
  Stream s{memo};
  s.failReadCall = 2;
  const wmh_stream callbacks{&s, &Stream::Read, &Stream::Seek, &Stream::Tell, nullptr};
  wmh_file *pulled = nullptr;
  wmh_error failure{};
  ASSERT_EQ(wmh_file_from_stream(&callbacks, &pulled, &failure), WMH_OK);
  wmh_reader *reader = nullptr;
  ASSERT_EQ(wmh_reader_open(Module(), pulled, nullptr, &reader, &failure), WMH_OK);
  wmh_paragraph p{};
  int status = WMH_OK;
  while (status == WMH_OK) status = wmh_reader_next_paragraph(reader, &p, &failure);
  EXPECT_EQ(status, WMH_ERR_FILE);
  EXPECT_EQ(wmh_reader_next_paragraph(reader, &p, &failure), WMH_ERR_FILE);
  wmh_reader_free(reader);
  wmh_file_free(pulled);
  const wmh_stream noRead{};
  wmh_file *file = nullptr;
  wmh_error error{};
  EXPECT_EQ(wmh_file_from_stream(&noRead, &file, &error), WMH_ERR_ARGUMENT);
}

// The byte behind a reported break tells its kind: the break byte itself
// when the break lies inside its record, the byte before the record's
// trailer when the break ended the record.
TEST(BreakClassification, TheByteBehindThePositionOrBehindTheTrailer) {
  using wmformat::BreakKind;
  struct Case {
    const char *what;
    std::vector<int> bytes;  // -1: a byte not at hand
    int64_t position;
    BreakKind kind;
    bool endsRecord;
    int asked;  // bytes looked at
  };
  const Case cases[] = {
      {"a paragraph byte inside its record", {'a', 13, 'b'}, 2, BreakKind::kParagraph, false, 1},
      {"a page byte inside its record", {'a', 4, 'b'}, 2, BreakKind::kPage, false, 1},
      {"a paragraph byte ending its record", {'a', 13, 0, 0}, 4, BreakKind::kParagraph, true, 2},
      {"a page byte ending its record", {'a', 4, 0, 0}, 4, BreakKind::kPage, true, 2},
      // The byte right behind comes first: a trailer ending in 13 reads as a
      // paragraph byte inside the record, whatever stands before it.
      {"a trailer ending in 13", {4, 13, 13}, 3, BreakKind::kParagraph, false, 1},
      {"a page byte before a trailer of 4 and 0", {4, 4, 0}, 3, BreakKind::kPage, true, 2},
      {"the byte behind not at hand", {-1, 13}, 1, BreakKind::kUnknown, true, 1},
      {"at the start of the file", {13}, 0, BreakKind::kUnknown, true, 1},
      {"the byte before the trailer not at hand", {-1, 0, 0}, 3, BreakKind::kUnknown, true, 2},
  };
  for (const Case &c : cases) {
    int asked = 0;
    const auto byteAt = [&](int64_t offset) {
      ++asked;
      return offset < 0 || offset >= static_cast<int64_t>(c.bytes.size()) ? -1 : c.bytes[offset];
    };
    const wmformat::BreakSite site = wmformat::ClassifyBreak(c.position, byteAt);
    EXPECT_EQ(site.kind, c.kind) << c.what;
    EXPECT_EQ(site.endsRecord, c.endsRecord) << c.what;
    // A file on disk may have to read for every byte looked at.
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

}  // namespace
}  // namespace wmhtest
