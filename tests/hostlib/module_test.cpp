// The module as the library loads it: by path, by default, two builds side
// by side, linked in; its identity; the buffer option; load failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include "host_test_support.h"

namespace wmhtest {
namespace {

// Loads the module as a shared library, by path and by default, and checks what a caller can then
// see: its path, its entry table, its decoding beside a second build, and the read sizes that
// follow from the buffer option. Load failures must give a status, a message and a null handle.
// Modules loaded here are freed by their test, while the one from Module() is used without being
// freed. The helper keeps the final slash, so a file name can be appended directly; a path without
// a slash gives an empty string, since npos + 1 is 0.
std::string Directory(const std::string &path) { return path.substr(0, path.rfind('/') + 1); }

TEST(Module, LoadedByPathAnswersItsIdentity) {
  wmh_module *module = nullptr;
  wmh_error error{};
  ASSERT_EQ(wmh_module_load(WORDMARC_MODULE_PATH, &module, &error), WMH_OK) << error.message;
  EXPECT_STREQ(wmh_module_path(module), WORDMARC_MODULE_PATH);
  ExpectIdentity(module);
  RoutineTable table{};
  wmh_module_entry_table(module, &table);
  // The bound is inclusive, as WM_RTN_SET_SO_RTN is itself a slot to check.
  for (int i = 0; i <= WM_RTN_SET_SO_RTN; ++i) EXPECT_NE(table.entries[i], nullptr) << i;
  wmh_module_free(module);
}

TEST(Module, ByDefaultTheOneBesideTheProgramIsLoaded) {
  // The tests run from the build's bin/, where the module lies.
  wmh_module *module = nullptr;
  wmh_error error{};
  ASSERT_EQ(wmh_module_load(nullptr, &module, &error), WMH_OK) << error.message;
  char self[4096];
  // readlink writes no terminating zero, so the string below is built from the length n.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(wmh_module_path(module), Directory(std::string(self, n)) + "libwordmarc.so");
  EXPECT_STREQ(wmh_module_installed_path(), WORDMARC_INSTALLED_MODULE);
  wmh_module_free(module);
}

TEST(Module, LoadFailuresSayWhatAndWhy) {
  TempDir dir;
  const std::string notALibrary = dir.Put("notes.so", {'h', 'e', 'l', 'l', 'o'});
  const std::string missing = dir.File("none.so");
  struct Case {
    std::string path;
    std::string messageStart;
  } cases[] = {
      {missing, "cannot load the module " + missing + ": "},
      {notALibrary, "cannot load the module " + notALibrary + ": "},
      // A shared library, but not a module: it has no entry table.
      {WORDMARC_OPTIONS_LIBRARY,
       std::string("the module ") + WORDMARC_OPTIONS_LIBRARY + " lacks the entry point VwGetRtns"},
  };
  for (const Case &c : cases) {
    // Starts as a pointer that is not null, so the check below shows that a failed load writes
    // null itself.
    wmh_module *module = reinterpret_cast<wmh_module *>(1);
    wmh_error error{};
    EXPECT_EQ(wmh_module_load(c.path.c_str(), &module, &error), WMH_ERR_MODULE) << c.path;
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(error.code, WMH_ERR_MODULE);
    // rfind from position 0 matches only at the start, so this is a prefix test. What follows the
    // prefix, such as the system's own reason, is left open.
    EXPECT_EQ(std::string(error.message).rfind(c.messageStart, 0), 0u) << error.message;
  }
  wmh_error error{};
  // The path is good here; having nowhere to put the handle is refused as an argument error.
  EXPECT_EQ(wmh_module_load(WORDMARC_MODULE_PATH, nullptr, &error), WMH_ERR_ARGUMENT);
}

TEST(Module, TwoBuildsLoadSideBySideAndDecodeAlike) {
#ifndef WORDMARC_REFERENCE_PATH
  GTEST_SKIP() << "the reference build is made with the benchmarks (WORDMARC_BENCH)";
#else
  wmh_module *reference = nullptr;
  wmh_error error{};
  ASSERT_EQ(wmh_module_load(WORDMARC_REFERENCE_PATH, &reference, &error), WMH_OK) << error.message;
  RoutineTable ours{}, theirs{};
  wmh_module_entry_table(Module(), &ours);
  wmh_module_entry_table(reference, &theirs);
  // Each build's entries come from its own handle.
  EXPECT_NE(ours.entries[WM_RTN_STREAM_READ], theirs.entries[WM_RTN_STREAM_READ]);
  const Bytes memo = Memo();
  EXPECT_EQ(ConvertWith(reference, memo), ConvertWith(Module(), memo));
  wmh_module_free(reference);
#endif
}

TEST(Module, TheBufferOptionSizesTheReadsOfLaterStreams) {
  // Much longer than the 1024 and 8192 byte buffers, so a document takes several reads and a later
  // one of another size would show in the counters.
  const Bytes document = Write(std::string(20000, 'x'));
  struct Case {
    uint32_t kilobytes;
    uint32_t readSize;
  } cases[] = {{1, 1024}, {8, 8192}, {0, WM_DEFAULT_BUFFER_BYTES}};
  // The order matters: the option stays set on the module that Module() hands out, and the last
  // case, 0, puts the default back.
  for (const Case &c : cases) {
    wmh_error error{};
    ASSERT_EQ(wmh_module_set_buffer_kb(Module(), c.kilobytes, &error), WMH_OK) << error.message;
    // The file is made anew for each case, so its counters hold the reads of this run alone.
    wmh_file *file = MemoryFile(document);
    EXPECT_EQ(wmh_run(Module(), file, nullptr, nullptr, nullptr, nullptr, &error), WMH_OK);
    wmh_file_counters counters{};
    wmh_file_counters_of(file, &counters);
    EXPECT_EQ(counters.first_read_size, c.readSize) << c.kilobytes;
    EXPECT_EQ(counters.reads_of_other_sizes, 0u);
    wmh_file_free(file);
  }
}

}  // namespace
}  // namespace wmhtest
