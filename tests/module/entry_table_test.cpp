// The table of entry points and its count rules, a host that knows nothing
// but that table, the information query, the version text and the entry
// points with nothing to do.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "decode_helpers.h"

using namespace wmtest;

namespace {

void *Fn(auto f) { return reinterpret_cast<void *>(f); }

// Each entry: the smallest count that writes it, and what it then holds.
struct EntryRule {
  int minCount;
  void *value;
};

std::vector<EntryRule> EntryRules() {
  std::vector<EntryRule> rules(36, {0, nullptr});
  void *const functions[15] = {Fn(&VwStreamOpen), Fn(&VwStreamSection), Fn(&VwStreamRead),
                               Fn(&VwStreamTell), Fn(&VwStreamSeek),    Fn(&VwGetInfo),
                               Fn(&VwGetData),    Fn(&VwSetData),       Fn(&VwLocalUp),
                               Fn(&VwLocalDown),  Fn(&VwAllocProc),     Fn(&VwFreeProc),
                               Fn(&VwSetUser),    Fn(&VwSetSoRtn),      Fn(&VwStreamClose)};
  for (int i = 0; i < 15; ++i) rules[i] = {1, functions[i]};
  rules[15] = rules[16] = {1, nullptr};
  rules[17] = {1, Fn(&VwStreamReadRecord)};
  rules[18] = {19, Fn(&VwDoSpecial)};
  for (int i = 19; i <= 22; ++i) rules[i] = {23, nullptr};
  for (int i = 23; i <= 33; ++i) rules[i] = {30, nullptr};
  rules[34] = rules[35] = {0, nullptr};
  return rules;
}

void *HostValue(int entry) { return reinterpret_cast<void *>(0x7E570000ull + entry); }

}  // namespace

TEST(EntryTable, CountSelectsWhatIsWritten) {
  const std::vector<EntryRule> rules = EntryRules();
  for (int count : {0, 1, 17, 18, 19, 22, 23, 29, 30, 31, 36, 255, 65535}) {
    SCOPED_TRACE(count);
    RoutineTable table;
    for (int i = 0; i < 36; ++i) table.entries[i] = HostValue(i);
    VwGetRtns(&table, static_cast<uint16_t>(count));
    for (int i = 0; i < 36; ++i) {
      const void *expected = count >= rules[i].minCount ? rules[i].value : HostValue(i);
      EXPECT_EQ(table.entries[i], expected) << "entry " << i;
    }
  }
}

TEST(EntryTable, EveryEntryPointIsThereAtFullCount) {
  RoutineTable table{};
  VwGetRtns(&table, WM_RTNS_ENTRY_COUNT);
  int filled = 0;
  for (void *entry : table.entries) filled += entry != nullptr;
  EXPECT_EQ(filled, 17);  // entries 0 to 14, 17 and 18
}

namespace {

// A host that knows only the table: its own routine types, the host
// library's output routines registered through the table's VwSetSoRtn, and
// nothing of the module's names but VwGetRtns.
struct TableHost {
  using AllocProc = ProcBlock *(*)();
  using LocalUp = void (*)(HostFile *, InputStream **, ProcBlock *);
  using StreamOpen = int32_t (*)(InputStream *, intptr_t, intptr_t, FileInfo *, ProcBlock *);
  using StreamProc = int32_t (*)(InputStream *, ProcBlock *);
  using Position = int32_t (*)(InputStream *, int32_t *);
  using GetInfo = int32_t (*)(void *, uint16_t);
  using CopyState = void (*)(void *, ProcBlock *);
  using LocalDown = void (*)(InputStream *, HostFile **);
  using FreeProc = void (*)(ProcBlock *);
  using Close = void (*)(InputStream *, ProcBlock *);
};

// What the host keeps of the calls; it stops at every break.
struct TableSink : wmhost::Sink {
  std::string text;
  int sections = 0, tabStops = 0, paragraphs = 0;
  void Characters(const int32_t *chars, size_t count) override {
    for (size_t i = 0; i < count; ++i) text += static_cast<char>(chars[i]);
  }
  void TabStop(const TabStopRecord &) override { ++tabStops; }
  void Section(int32_t, int32_t, int32_t) override { ++sections; }
  void Break(int32_t type, int32_t, uint16_t, wmhost::BreakKind) override {
    if (type == SO_BREAK_PARAGRAPH) ++paragraphs;
  }
};

template <typename F>
F Entry(const RoutineTable &table, int index) {
  return reinterpret_cast<F>(table.entries[index]);
}

}  // namespace

TEST(EntryTable, AHostThatKnowsOnlyTheTableDecodesADocument) {
  const Doc doc = Doc()
                      .FormatRecord(TabTable({1, 2}))
                      .Record(Text("Hello") + Bytes{13})
                      .Record(Text("world") + Bytes{13})
                      .Record(Text("!"));
  const std::unique_ptr<wmhost::MemoryFile> file = MakeFile(doc.bytes);
  RoutineTable t;
  VwGetRtns(&t, WM_RTNS_ENTRY_COUNT);
  using H = TableHost;
  wmh_static_module onlyTheTable{};
  onlyTheTable.get_rtns = reinterpret_cast<wmh_get_rtns_fn>(&VwGetRtns);
  std::unique_ptr<wmhost::Module> module;
  ASSERT_TRUE(wmhost::Module::Wrap(onlyTheTable, module).ok());
  TableSink host;
  wmhost::RunOptions options;
  options.policy = WMH_POLICY_STOP_RAW;
  options.check = WMH_CHECK_USER_VALUES;
  wmhost::Session routines(*module, *file, host, options);

  ProcBlock *proc = Entry<H::AllocProc>(t, WM_RTN_ALLOC_PROC)();
  ASSERT_NE(proc, nullptr);
  InputStream *stream = nullptr;
  Entry<H::LocalUp>(t, WM_RTN_LOCAL_UP)(file->host(), &stream, proc);
  ASSERT_NE(stream, nullptr);
  routines.RegisterOn(proc);

  FileInfo info{};
  ASSERT_EQ(Entry<H::StreamOpen>(t, WM_RTN_STREAM_OPEN)(stream, 0, 0, &info, proc), WM_OK);
  EXPECT_EQ(info.formatId, uint32_t{WM_FORMAT_ID});
  EXPECT_EQ(Entry<H::StreamProc>(t, WM_RTN_STREAM_SECTION)(stream, proc), WM_OK);

  // First paragraph; save the boundary, read on, come back, read to the end.
  const auto read = Entry<H::StreamProc>(t, WM_RTN_STREAM_READ);
  EXPECT_EQ(read(stream, proc), WM_OK);
  uint16_t savedSize = 0;
  ASSERT_EQ(Entry<H::GetInfo>(t, WM_RTN_GET_INFO)(&savedSize, WM_INFO_SAVED_STATE_SIZE),
            WM_INFO_ANSWERED);
  std::vector<uint8_t> saved(savedSize);
  int32_t position = -1;
  EXPECT_EQ(Entry<H::Position>(t, WM_RTN_STREAM_TELL)(stream, &position), WM_OK);
  Entry<H::CopyState>(t, WM_RTN_GET_DATA)(saved.data(), proc);
  EXPECT_EQ(read(stream, proc), WM_OK);
  EXPECT_EQ(Entry<H::Position>(t, WM_RTN_STREAM_SEEK)(stream, &position), WM_OK);
  Entry<H::CopyState>(t, WM_RTN_SET_DATA)(saved.data(), proc);
  EXPECT_EQ(read(stream, proc), WM_OK);
  EXPECT_EQ(read(stream, proc), WM_OK);
  Entry<H::Close>(t, WM_RTN_STREAM_CLOSE)(stream, proc);

  HostFile *back = nullptr;
  Entry<H::LocalDown>(t, WM_RTN_LOCAL_DOWN)(stream, &back);
  EXPECT_EQ(back, file->host());
  Entry<H::FreeProc>(t, WM_RTN_FREE_PROC)(proc);

  EXPECT_EQ(routines.result().wrong_user_values, 0u);
  EXPECT_EQ(host.text, "Helloworldworld!");
  EXPECT_EQ(host.sections, 1);
  EXPECT_EQ(host.paragraphs, 3);
  EXPECT_EQ(host.tabStops, 2 * 4);  // the format record, then each of three chunk starts
}

// ---- information query --------------------------------------------------------

TEST(Information, AnswersEveryTypeWithExactlyItsBytes) {
  struct Answer {
    uint16_t type;
    int32_t result;
    std::vector<uint8_t> bytes;
  } answers[] = {
      {0, 0, {}},
      {1, 1, {0x9C, 0x00}},
      {2, 1, {0x3C, 0x02}},
      {3, 1, {0x00, 0x00}},
      {4, 1, {0x90, 0x01}},
      {5, 1, {0xB8, 0x01}},
      {6, 1, {0x01, 0x00}},
      {7, 1, {0xFA, 0x03}},
      {10, 1, {0x00, 0x00}},
      {11, 1, {0x00, 0x00}},
      {12, 1, {0x78, 0x56, 0x34, 0x12}},
      {13, 1, {0x00, 0x00, 0x00, 0x00}},
      {14, 0, {}},
      {15, 0, {}},
      {255, 0, {}},
      {4096, 0, {}},
      {65535, 0, {}},
  };
  for (const Answer &a : answers) {
    SCOPED_TRACE(a.type);
    uint8_t out[32];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(VwGetInfo(out, a.type), a.result);
    for (size_t i = 0; i < a.bytes.size(); ++i) EXPECT_EQ(out[i], a.bytes[i]) << "byte " << i;
    for (size_t i = a.bytes.size(); i < sizeof out; ++i) EXPECT_EQ(out[i], 0xEE) << "byte " << i;
  }
}

TEST(Information, ModuleIdIsReadFromTheIdentityRecord) {
  const uint16_t original = VwWmOverlayId.moduleId;
  uint16_t answer = 0;
  ASSERT_EQ(VwGetInfo(&answer, WM_INFO_MODULE_ID), WM_INFO_ANSWERED);
  EXPECT_EQ(answer, WM_MODULE_ID);
  VwWmOverlayId.moduleId = 4242;
  VwGetInfo(&answer, WM_INFO_MODULE_ID);
  VwWmOverlayId.moduleId = original;
  EXPECT_EQ(answer, 4242);
}

TEST(Information, BuildDateAndTimeInTheirStandardForms) {
  char out[32];
  std::memset(out, 0x7F, sizeof out);
  ASSERT_EQ(VwGetInfo(out, WM_INFO_BUILD_DATE), WM_INFO_ANSWERED);
  EXPECT_EQ(out[11], '\0');
  EXPECT_EQ(out[12], 0x7F) << "exactly 12 bytes";
  EXPECT_TRUE(std::regex_match(std::string(out),
                               std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                          "( [1-9]|[12][0-9]|3[01]) [0-9]{4}")))
      << out;

  std::memset(out, 0x7F, sizeof out);
  ASSERT_EQ(VwGetInfo(out, WM_INFO_BUILD_TIME), WM_INFO_ANSWERED);
  EXPECT_EQ(out[8], '\0');
  EXPECT_EQ(out[9], 0x7F) << "exactly 9 bytes";
  EXPECT_TRUE(
      std::regex_match(std::string(out), std::regex("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]")))
      << out;
}

TEST(Version, PointsAtANulFollowedByTheVersionText) {
  static_assert(sizeof version == 8);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version[0], '\0');
  EXPECT_STREQ(version, "");
  EXPECT_EQ(std::memcmp(version + 1, "ZAB_VER=8.5.4.7.1808200001", 27), 0);  // text and its NUL
}

// ---- entry points with nothing to do ------------------------------------------

TEST(NoOpEntryPoints, ChangeNothingAndVwDoSpecialAnswers0) {
  Session s(Doc().FormatRecord(TabTable({1})).Record(Text("A") + Bytes{13}).Record(Text("B")));
  ASSERT_EQ(s.Open(), WM_OK);
  s.recorder.StopAtEveryBreak();
  s.Read();
  s.recorder.Take();
  const std::vector<uint8_t> block(reinterpret_cast<uint8_t *>(s.proc),
                                   reinterpret_cast<uint8_t *>(s.proc) + WM_PROC_BLOCK_SIZE);
  const int32_t position = s.Tell();
  const size_t hostCalls = s.file.log().size();

  // As a host may call them: with its stream, block and other arguments.
  using Any = int32_t (*)(InputStream *, ProcBlock *, intptr_t, intptr_t);
  RoutineTable table{};
  VwGetRtns(&table, WM_RTNS_ENTRY_COUNT);
  reinterpret_cast<Any>(table.entries[WM_RTN_STREAM_READ_RECORD])(s.stream, s.proc, 1, 2);
  EXPECT_EQ(reinterpret_cast<Any>(table.entries[WM_RTN_DO_SPECIAL])(s.stream, s.proc, 3, 4), 0);
  reinterpret_cast<Any> (&VwGetSectionDataFunc)(s.stream, s.proc, 5, 6);
  reinterpret_cast<Any> (&VwSetSectionDataFunc)(s.stream, s.proc, 7, 8);
  VwStreamReadRecord();
  EXPECT_EQ(VwDoSpecial(), 0);
  VwGetSectionDataFunc();
  VwSetSectionDataFunc();

  EXPECT_TRUE(std::equal(block.begin(), block.end(), reinterpret_cast<uint8_t *>(s.proc)));
  EXPECT_EQ(s.Tell(), position);
  EXPECT_EQ(s.file.log().size(), hostCalls);
  EXPECT_TRUE(s.recorder.events.empty());
  s.Read();
  EXPECT_EQ(s.recorder.Joined(), kPlainStart + ", " + PlainTabSet({1}) + ", char 66, break 2 0");
}
