// Structs that carry their size: a program built against an older, smaller
// struct keeps working (the library reads and fills only what it has), a
// newer, larger one is taken when the fields the library lacks are zero, and
// a buffer still holding output is refused rather than leaked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace wmhtest {
namespace {

constexpr unsigned char kGarbage = 0xAB;

// Storage for a struct of type T of which the caller's program knows only the
// first `size` bytes; the bytes behind them are garbage the library must
// neither read nor write.
template <typename T>
struct Older {
  explicit Older(size_t size) : bytes(sizeof(T) + 64, kGarbage) {
    std::memset(bytes.data(), 0, size);
    as()->struct_size = static_cast<uint32_t>(size);
  }
  T *as() { return reinterpret_cast<T *>(bytes.data()); }
  bool TailUntouched(size_t size) const {
    for (size_t at = size; at < bytes.size(); ++at)
      if (bytes[at] != kGarbage) return false;
    return true;
  }
  alignas(T) std::vector<unsigned char> bytes;
};

std::string ToBuffer(const wmh_convert_options *options, wmh_run_result *result, int expected) {
  wmh_file *file = MemoryFile(Memo());
  wmh_buffer out{};
  wmh_error error{};
  EXPECT_EQ(wmh_convert_to_buffer(Module(), file, options, &out, result, &error), expected)
      << error.message;
  std::string text(out.data != nullptr ? out.data : "", out.size);
  wmh_buffer_free(&out);
  wmh_file_free(file);
  return text;
}

TEST(Growth, OlderSmallerStructsAreReadAndFilledOnlyAsFarAsTheyReach) {
  wmh_convert_options html = WMH_CONVERT_OPTIONS_INIT;
  html.format = WMH_FORMAT_HTML;
  wmh_run_result full = WMH_RUN_RESULT_INIT;
  const std::string expected = ToBuffer(&html, &full, WMH_OK);
  ASSERT_NE(expected.find("<title>WordMARC document</title>"), std::string::npos);

  // Options that end before the title: the garbage behind them would be a
  // title pointer and an unknown policy if it were read.
  const size_t optionsSize = offsetof(wmh_convert_options, title);
  Older<wmh_convert_options> options(optionsSize);
  options.as()->format = WMH_FORMAT_HTML;
  // A result that ends before the paragraph counts.
  const size_t resultSize = offsetof(wmh_run_result, paragraphs);
  Older<wmh_run_result> result(resultSize);
  EXPECT_EQ(ToBuffer(options.as(), result.as(), WMH_OK), expected);
  EXPECT_TRUE(options.TailUntouched(optionsSize));
  EXPECT_TRUE(result.TailUntouched(resultSize));
  EXPECT_EQ(result.as()->struct_size, resultSize);
  EXPECT_EQ(result.as()->open_result, full.open_result);
  EXPECT_EQ(result.as()->reads, full.reads);
  EXPECT_GT(full.paragraphs, 0);

  // Zero stands for the struct of version 1.0, the whole of today's.
  wmh_run_result zeroed{};
  ToBuffer(&html, &zeroed, WMH_OK);
  EXPECT_EQ(zeroed.struct_size, 0u);
  EXPECT_EQ(zeroed.paragraphs, full.paragraphs);
}

TEST(Growth, AnOlderParagraphAndRunOptionsWork) {
  wmh_file *file = MemoryFile(Memo());
  wmh_reader *reader = nullptr;
  wmh_error error{};
  ASSERT_EQ(wmh_reader_open(Module(), file, nullptr, &reader, &error), WMH_OK) << error.message;
  const size_t paragraphSize = offsetof(wmh_paragraph, runs);
  Older<wmh_paragraph> older(paragraphSize);
  ASSERT_EQ(wmh_reader_next_paragraph(reader, older.as(), &error), WMH_OK) << error.message;
  EXPECT_TRUE(older.TailUntouched(paragraphSize));
  const std::vector<PulledParagraph> whole = Paragraphs(Memo());
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(std::string(older.as()->text, older.as()->text_size), whole[0].text);
  wmh_reader_free(reader);

  // Run options without the user value and the callbacks: garbage there
  // would be called.
  const size_t runSize = offsetof(wmh_run_options, user2);
  Older<wmh_run_options> options(runSize);
  options.as()->policy = WMH_POLICY_STOP_RAW;
  wmh_run_result result = WMH_RUN_RESULT_INIT;
  wmh_file_reset(file);
  EXPECT_EQ(wmh_run(Module(), file, options.as(), nullptr, nullptr, &result, &error), WMH_OK)
      << error.message;
  EXPECT_GT(result.stops, 0);
  EXPECT_TRUE(options.TailUntouched(runSize));

  // Faults that end after max_read_bytes: every read places one byte, and
  // the document decodes as from an honest file.
  wmh_run_result plain = WMH_RUN_RESULT_INIT;
  wmh_file_reset(file);
  ASSERT_EQ(wmh_run(Module(), file, nullptr, nullptr, nullptr, &plain, &error), WMH_OK);
  const size_t faultsSize = offsetof(wmh_file_faults, fail_read_call);
  Older<wmh_file_faults> faults(faultsSize);
  faults.as()->max_read_bytes = 1;
  wmh_file_reset(file);
  ASSERT_EQ(wmh_file_set_faults(file, faults.as(), &error), WMH_OK) << error.message;
  wmh_file_log_calls(file, 1);
  wmh_run_result slow = WMH_RUN_RESULT_INIT;
  EXPECT_EQ(wmh_run(Module(), file, nullptr, nullptr, nullptr, &slow, &error), WMH_OK)
      << error.message;
  EXPECT_EQ(slow.paragraphs, plain.paragraphs);
  EXPECT_GT(slow.reads, 0);
  size_t reads = 0;
  for (size_t i = 0; i < wmh_file_call_count(file); ++i) {
    wmh_file_call call{};
    ASSERT_EQ(wmh_file_call_at(file, i, &call), WMH_OK);
    if (call.kind != WMH_FILE_READ) continue;
    ++reads;
    EXPECT_LE(call.b, 1) << i;
    EXPECT_EQ(call.result, 0) << i;
  }
  EXPECT_GT(reads, 100u);
  wmh_file_free(file);
}

TEST(Growth, ANewerLargerStructIsTakenOnlyWhenWhatTheLibraryLacksIsZero) {
  struct Newer {
    wmh_convert_options known;
    uint64_t added[2];
  } newer{};
  newer.known.struct_size = sizeof newer;
  newer.known.format = WMH_FORMAT_TEXT;
  wmh_convert_options text = WMH_CONVERT_OPTIONS_INIT;
  EXPECT_EQ(ToBuffer(&newer.known, nullptr, WMH_OK), ToBuffer(&text, nullptr, WMH_OK));
  newer.added[1] = 1;
  EXPECT_EQ(ToBuffer(&newer.known, nullptr, WMH_ERR_UNSUPPORTED), "");

  for (uint32_t nonsense : {1u, 2u, 3u}) {
    wmh_convert_options small = WMH_CONVERT_OPTIONS_INIT;
    small.struct_size = nonsense;
    EXPECT_EQ(ToBuffer(&small, nullptr, WMH_ERR_ARGUMENT), "") << nonsense;
  }
}

TEST(Growth, AnOlderOutputOptionsAndInfoWork) {
  TempDir dir;
  // Options that end before the folder the path counts from: garbage there
  // would be a pointer to a folder name.
  const size_t optionsSize = offsetof(wmh_output_options, below);
  Older<wmh_output_options> options(optionsSize);
  options.as()->flags = WMH_OUTPUT_MAKE_FOLDERS;
  options.as()->new_mode = 0600;
  const std::string path = dir.File("made/out.txt");
  wmh_output *output = nullptr;
  wmh_error error{};
  ASSERT_EQ(wmh_output_open(path.c_str(), options.as(), &output, &error), WMH_OK) << error.message;
  EXPECT_TRUE(options.TailUntouched(optionsSize));

  // Info that ends before the folder's identity: only kind and what existed.
  const size_t infoSize = offsetof(wmh_output_info, folder);
  Older<wmh_output_info> info(infoSize);
  wmh_output_info_of(output, info.as());
  EXPECT_EQ(info.as()->kind, WMH_OUTPUT_REPLACE);
  EXPECT_EQ(info.as()->existed, 0);
  EXPECT_EQ(info.as()->struct_size, infoSize);
  EXPECT_TRUE(info.TailUntouched(infoSize));
  wmh_output_info whole = WMH_OUTPUT_INFO_INIT;
  wmh_output_info_of(output, &whole);
  EXPECT_STREQ(whole.name, "out.txt");

  ASSERT_EQ(wmh_output_write(output, "x", 1, &error), WMH_OK) << error.message;
  ASSERT_EQ(wmh_output_commit(output, &error), WMH_OK) << error.message;
  wmh_output_free(output);
  struct stat made {};
  ASSERT_EQ(stat(path.c_str(), &made), 0);
  EXPECT_EQ(made.st_size, 1);

  // A newer struct with a field this library lacks set is refused.
  struct Newer {
    wmh_output_options known;
    uint64_t added;
  } newer{};
  newer.known.struct_size = sizeof newer;
  newer.added = 1;
  EXPECT_EQ(wmh_output_open(dir.File("never").c_str(), &newer.known, &output, &error),
            WMH_ERR_UNSUPPORTED);
  EXPECT_EQ(output, nullptr);
}

TEST(Growth, AConversionIntoABufferStillHoldingOutputIsRefused) {
  wmh_file *file = MemoryFile(Memo());
  wmh_buffer out{};
  wmh_error error{};
  ASSERT_EQ(wmh_convert_to_buffer(Module(), file, nullptr, &out, nullptr, &error), WMH_OK);
  const wmh_buffer held = out;
  ASSERT_NE(held.data, nullptr);
  wmh_file_reset(file);
  EXPECT_EQ(wmh_convert_to_buffer(Module(), file, nullptr, &out, nullptr, &error),
            WMH_ERR_ARGUMENT);
  EXPECT_NE(std::string(error.message).find("wmh_buffer_free"), std::string::npos);
  EXPECT_EQ(out.data, held.data);
  EXPECT_EQ(out.size, held.size);
  wmh_buffer_free(&out);
  wmh_file_reset(file);
  EXPECT_EQ(wmh_convert_to_buffer(Module(), file, nullptr, &out, nullptr, &error), WMH_OK);
  EXPECT_EQ(out.size, held.size);
  wmh_buffer_free(&out);
  wmh_file_free(file);
}

}  // namespace
}  // namespace wmhtest
