// The verdict on a file through wmh_examine: one judgement however the bytes
// reach the library, in the words `wordmarc info --json` uses.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <random>

#include "host_test_support.h"

namespace wmhtest {
namespace {

// Asks wmh_examine for its verdict on whole, cut, empty and foreign files and checks that the way
// the bytes arrive makes no difference. The same bytes go in from memory, through a caller's
// stream with and without a tell callback, and as a file given to the program. Examine does the
// call and Judgement flattens the verdict into one string, so that two verdicts can be compared
// and printed at once. Later tests take away the seek from the end and shorten the caller's
// struct.
Bytes Cat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A fixed seed gives the same bytes on every run and platform, since the standard lays down the
// output of mt19937; the expected verdicts below depend on that.
Bytes Noise(size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes bytes(count);
  for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

Bytes ReadBytes(const char *path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

wmh_verdict Examine(wmh_file *file) {
  wmh_verdict verdict{};
  // The size has to be set before the call, as wmh_examine fills the struct only as far as it
  // says.
  verdict.struct_size = sizeof verdict;
  wmh_error error{};
  EXPECT_EQ(wmh_examine(Module(), file, WMH_POLICY_DEFAULT, &verdict, &error), WMH_OK)
      << error.message;
  return verdict;
}

// The file reads through s, a local, so the verdict must be taken and the file freed before this
// function returns.
wmh_verdict ExamineStream(const Bytes &bytes, bool withTell) {
  Stream s{bytes};
  s.maxRead = 1000;  // a stream that gives less than asked, as pipes and sockets do
  const wmh_stream callbacks{&s, &Stream::Read, &Stream::Seek, withTell ? &Stream::Tell : nullptr,
                             nullptr};
  wmh_file *file = nullptr;
  wmh_error error{};
  EXPECT_EQ(wmh_file_from_stream(&callbacks, &file, &error), WMH_OK) << error.message;
  const wmh_verdict verdict = Examine(file);
  wmh_file_free(file);
  return verdict;
}

// Leaves out the size, which the test checks by itself for the file in memory. Kind and reason
// appear as numbers, so a failure message is read against the enum values.
std::string Judgement(const wmh_verdict &v) {
  return std::to_string(v.kind) + "/" + std::to_string(v.reason) + " @" + std::to_string(v.offset) +
         " open " + std::to_string(v.open_result) + " " + std::to_string(v.paragraphs) + "p " +
         std::to_string(v.page_breaks) + "pb [" + v.word + "] [" + v.detail + "] [" + v.text + "]";
}

TEST(Verdict, EachKindOfFileInMemoryStreamsAndTheProgramAlike) {
  const Bytes memo = Memo();
  const Bytes format = {0, 9, 27, 0, 2, 0, 0, 0, 0};  // a format record and nothing in it
  const struct {
    const char *what;
    Bytes bytes;
    int32_t kind, reason;
    // Is -1 where the verdict names no single record. For the cut memo it is 673: that record
    // claims 78 bytes, but 700 - 673 leaves only 27.
    int64_t offset;
    const char *word;
    // Needs only to occur somewhere in the verdict's detail, while the word must match exactly.
    const char *detail;
  } cases[] = {
      {"a document", memo, WMH_VERDICT_DOCUMENT, WMH_REASON_NONE, -1, "sound", ""},
      {"a document cut off", Bytes(memo.begin(), memo.begin() + 700), WMH_VERDICT_DAMAGED,
       WMH_REASON_ENDS_INSIDE_RECORD, 673, "ends inside a record",
       "the record at offset 673 claims 78 bytes, 27 are left"},
      {"an empty file",
       {},
       WMH_VERDICT_NOT_A_DOCUMENT,
       WMH_REASON_EMPTY,
       -1,
       "not a document",
       "the file is empty"},
      {"plain text", Bytes{'p', 'l', 'a', 'i', 'n', '\n'}, WMH_VERDICT_NOT_A_DOCUMENT,
       WMH_REASON_NO_FORMAT_RECORD, -1, "not a document", "no format record found"},
      {"random bytes behind a format record", Cat(format, Noise(4000, 7)), WMH_VERDICT_DAMAGED,
       WMH_REASON_FOREIGN, -1, "does not look like a document", "impossible lengths"},
      {"random bytes", Noise(4000, 11), WMH_VERDICT_NOT_A_DOCUMENT, WMH_REASON_NO_FORMAT_RECORD, -1,
       "not a document", "no format record found"},
      {"a shared library", ReadBytes(WORDMARC_MODULE_PATH), WMH_VERDICT_DAMAGED, WMH_REASON_FOREIGN,
       -1, "does not look like a document", ""},
  };
  TempDir dir;
  for (const auto &c : cases) {
    wmh_file *file = MemoryFile(c.bytes);
    const wmh_verdict v = Examine(file);
    wmh_file_free(file);
    EXPECT_EQ(v.kind, c.kind) << c.what << ": " << Judgement(v);
    EXPECT_EQ(v.reason, c.reason) << c.what << ": " << Judgement(v);
    EXPECT_EQ(v.offset, c.offset) << c.what << ": " << Judgement(v);
    EXPECT_STREQ(v.word, c.word) << c.what;
    EXPECT_NE(std::string(v.detail).find(c.detail), std::string::npos)
        << c.what << ": " << v.detail;
    // A damaged file still opens with 0; only one that is not a document is turned away by the
    // open, with 9. So the open result alone cannot tell damaged from sound.
    EXPECT_EQ(v.open_result, c.kind == WMH_VERDICT_NOT_A_DOCUMENT ? 9 : 0) << c.what;
    EXPECT_EQ(v.size, static_cast<int64_t>(c.bytes.size())) << c.what;
    // A caller's stream is read again for the judgement: the same verdict.
    EXPECT_EQ(Judgement(ExamineStream(c.bytes, true)), Judgement(v)) << c.what;
    EXPECT_EQ(Judgement(ExamineStream(c.bytes, false)), Judgement(v)) << c.what << ", no tell";
    // The program says the same in the same words.
    const std::string path = dir.Put("case.wm", c.bytes);
    // Every case writes to the same file name, so the program has to run before the next round
    // replaces the file.
    const std::string info = Program("info --json " + path);
    EXPECT_NE(info.find("\"verdict\":\"" + std::string(c.word) + "\""), std::string::npos)
        << c.what << ": " << info;
    if (c.kind == WMH_VERDICT_DAMAGED) {
      // The detail is searched for as it stands, which works as long as it holds no character that
      // JSON would escape, such as a quote or a backslash.
      EXPECT_NE(info.find("\"detail\":\"" + std::string(v.detail) + "\""), std::string::npos)
          << c.what << ": " << info;
    }
  }
}

TEST(Verdict, AStreamThatCannotBeReadAgainIsJudgedByItsReadsPastTheEnd) {
  // A stream that cannot seek from its end gives the judgement no size: its
  // framing is not surveyed, and nothing is made up from missing bytes.
  const Bytes memo = Memo();
  const Bytes cut(memo.begin(), memo.begin() + 700);
  for (const Bytes &bytes : {memo, cut}) {
    Stream s{bytes};
    const wmh_stream callbacks{&s, &Stream::Read,
                               [](void *c, int64_t offset, int32_t whence) -> int32_t {
                                 // Whence 2 is a seek from the end, the usual way to learn a
                                 // stream's size. Only that one fails; seeks from the start or the
                                 // current place still go through, so the module can decode as
                                 // before.
                                 return whence == 2 ? -1 : Stream::Seek(c, offset, whence);
                               },
                               &Stream::Tell, nullptr};
    wmh_file *file = nullptr;
    ASSERT_EQ(wmh_file_from_stream(&callbacks, &file, nullptr), WMH_OK);
    const wmh_verdict v = Examine(file);
    wmh_file_free(file);
    EXPECT_EQ(v.open_result, 0) << Judgement(v);
    const bool readPastTheEnd = v.kind == WMH_VERDICT_DAMAGED &&
                                v.reason == WMH_REASON_ENDS_INSIDE_RECORD &&
                                std::string(v.detail) == "the module read past the end of the file";
    // Without a size, damage can show only if the module itself asks for bytes past the end. The
    // cut memo may therefore get either verdict, but the whole one must come out as a document.
    EXPECT_TRUE(v.kind == WMH_VERDICT_DOCUMENT || readPastTheEnd) << Judgement(v);
    if (bytes == memo) {
      EXPECT_EQ(v.kind, WMH_VERDICT_DOCUMENT) << Judgement(v);
    }
    // No record can be named without the survey of the framing, so even a damaged verdict carries
    // no offset here.
    EXPECT_EQ(v.offset, -1) << Judgement(v);
  }
}

TEST(Verdict, AnOlderCallersSmallerStructIsFilledNoFurther) {
  // struct_size as a caller built before word, detail and text were added.
  union {
    wmh_verdict verdict;
    unsigned char bytes[sizeof(wmh_verdict)];
  } old;
  // The fill must come before struct_size is set, or it would overwrite it. The pattern is not
  // zero, so a library that merely clears the later fields is caught too.
  std::memset(old.bytes, 0xA5, sizeof old.bytes);
  old.verdict.struct_size = offsetof(wmh_verdict, word);
  const Bytes memo = Memo();
  wmh_file *file = MemoryFile(Bytes(memo.begin(), memo.begin() + 700));
  ASSERT_EQ(wmh_examine(Module(), file, WMH_POLICY_DEFAULT, &old.verdict, nullptr), WMH_OK);
  wmh_file_free(file);
  EXPECT_EQ(old.verdict.kind, WMH_VERDICT_DAMAGED);
  // The fields ahead of word are still filled in full: this is the same cut at 700 bytes, with its
  // broken record at 673.
  EXPECT_EQ(old.verdict.offset, 673);
  for (size_t i = offsetof(wmh_verdict, word); i < sizeof old.bytes; ++i) {
    ASSERT_EQ(old.bytes[i], 0xA5) << "byte " << i << " written past struct_size";
  }
  wmh_verdict none{};
  wmh_error error{};
  file = MemoryFile(Memo());
  // The call takes a policy but has no place for an answer function, so the scripted policy is
  // refused.
  EXPECT_EQ(wmh_examine(Module(), file, WMH_POLICY_SCRIPTED, &none, &error), WMH_ERR_ARGUMENT);
  EXPECT_EQ(wmh_examine(Module(), file, WMH_POLICY_DEFAULT, nullptr, &error), WMH_ERR_ARGUMENT);
  // The refused calls leave the file with the caller, who still has to free it.
  wmh_file_free(file);
}

}  // namespace
}  // namespace wmhtest
