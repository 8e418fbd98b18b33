// Modules linked into the program rather than loaded: the module wrapped
// as it is, and with one entry point changed, as a misbehaving build.  This
// executable links the module, so it loads no other build beside it.
#include <gtest/gtest.h>

#include "host_options.h"
#include "host_test_support.h"

namespace wmhtest {
namespace {

// Wraps the module's linked-in entry points with wmh_module_wrap and puts the result through what
// a loaded module must do: tell its identity, convert the memo, take a buffer size. The later
// tests pass Wrapped a table function of their own, which lets VwGetRtns fill the table and then
// overwrites one slot, so the library runs the real module with a single routine changed. Decode
// then shows how the library counts or refuses the misbehaviour. Each wrapped module is freed by
// the test that made it, while the one from Module() is left alone.
TEST(Linked, ALinkedInModuleIsWrappedAndDecodesAsTheLoadedOne) {
  const wmh_static_module entries{reinterpret_cast<wmh_get_rtns_fn>(&VwGetRtns),
                                  &version,
                                  &VwWmOverlayId,
                                  &UTSetGlobalOption,
                                  &UTClearGlobalOption,
                                  "linked"};
  wmh_module *linked = nullptr;
  wmh_error error{};
  ASSERT_EQ(wmh_module_wrap(&entries, &linked, &error), WMH_OK) << error.message;
  EXPECT_STREQ(wmh_module_path(linked), "linked");
  ExpectIdentity(linked);
  const Bytes memo = Memo();
  EXPECT_EQ(ConvertWith(linked, memo), ConvertWith(Module(), memo));
  EXPECT_EQ(wmh_module_set_buffer_kb(linked, 4, &error), WMH_OK) << error.message;
  EXPECT_EQ(wmh_module_set_buffer_kb(linked, 0, &error), WMH_OK) << error.message;
  wmh_module_free(linked);

  // Of the entries only the table function is required. Without the others the wrap still
  // succeeds, and path, version and format fall back to fixed answers.
  const wmh_static_module bare{
      reinterpret_cast<wmh_get_rtns_fn>(&VwGetRtns), nullptr, nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(wmh_module_wrap(&bare, &linked, &error), WMH_OK);
  EXPECT_STREQ(wmh_module_path(linked), "(linked in)");
  EXPECT_STREQ(wmh_module_version_text(linked), "unknown");
  wmh_module_identity id{};
  wmh_module_identity_of(linked, &id);
  EXPECT_EQ(id.format_id, -1);
  EXPECT_STREQ(id.format_name, "unknown");
  // The missing option entry fails the call that needs it, not the wrap before it.
  EXPECT_EQ(wmh_module_set_buffer_kb(linked, 4, &error), WMH_ERR_MODULE);
  EXPECT_NE(std::string(error.message).find("lacks UTSetGlobalOption"), std::string::npos);
  wmh_module_free(linked);

  const wmh_static_module none{};
  EXPECT_EQ(wmh_module_wrap(&none, &linked, &error), WMH_ERR_ARGUMENT);
  // linked still held the pointer freed above, so null here proves that a failed wrap clears it.
  EXPECT_EQ(linked, nullptr);
}

// The real module with one entry point changed, as a misbehaving build.
void SetOtherUser(uint64_t user1, uint64_t user2, ProcBlock *proc) {
  // Only the second value differs, which is enough for a call to count as wrong.
  VwSetUser(user1, user2 + 1, proc);
}
void TableWithOtherUser(RoutineTable *table, uint16_t count) {
  // The real table has to be filled first, as VwGetRtns would otherwise write over the replaced
  // slot.
  VwGetRtns(table, count);
  table->entries[WM_RTN_SET_USER] = reinterpret_cast<void *>(&SetOtherUser);
}
// Returns at once without calling the host, so the host has seen no break when the read ends.
int32_t ReadThatDecodesNothing(InputStream *, ProcBlock *) { return 0; }
void TableWithIdleRead(RoutineTable *table, uint16_t count) {
  VwGetRtns(table, count);
  table->entries[WM_RTN_STREAM_READ] = reinterpret_cast<void *>(&ReadThatDecodesNothing);
}

wmh_module *Wrapped(void (*table)(RoutineTable *, uint16_t)) {
  const wmh_static_module entries{
      reinterpret_cast<wmh_get_rtns_fn>(table), nullptr, nullptr, nullptr, nullptr, nullptr};
  wmh_module *module = nullptr;
  EXPECT_EQ(wmh_module_wrap(&entries, &module, nullptr), WMH_OK);
  return module;
}

TEST(Linked, TheChecksCountCallsWithOtherUserValues) {
  wmh_module *module = Wrapped(&TableWithOtherUser);
  wmh_run_options options{};
  options.check = WMH_CHECK_USER_VALUES;
  options.flags = WMH_RUN_CHARS_ONE_BY_ONE;  // an event per call
  Trace trace;
  wmh_run_result result{};
  ASSERT_EQ(Decode(module, Memo(), options, trace, &result), WMH_OK);
  // Also guards the lines below: with fewer than two events the unsigned subtraction would wrap,
  // and lines[1] might not exist.
  ASSERT_GT(trace.events.size(), 2u);
  // Every call but the results of the open and the one read.
  EXPECT_EQ(result.wrong_user_values, trace.events.size() - 2);
  const std::string firstCall = trace.lines[1].substr(0, trace.lines[1].size() - 1);
  EXPECT_EQ(std::string(result.first_bad_call), "other user values: " + firstCall);
  // The same module still passes other values, but with the check off none are counted.
  options.check = 0;
  wmh_run_result unchecked{};
  ASSERT_EQ(Decode(module, Memo(), options, trace, &unchecked), WMH_OK);
  EXPECT_EQ(unchecked.wrong_user_values, 0u);
  wmh_module_free(module);
}

TEST(Linked, AReadThatReturnsWithoutABreakAndTooManyReadsEndTheRun) {
  wmh_module *idle = Wrapped(&TableWithIdleRead);
  wmh_run_options options{};
  Trace trace;
  wmh_error error{};
  EXPECT_EQ(Decode(idle, Memo(), options, trace, nullptr, &error), WMH_ERR_MODULE);
  EXPECT_STREQ(error.message, "the module's read returned without a break answered with 1");
  wmh_module_free(idle);

  // Raw stops make the memo take several reads. Three are allowed, and needing a fourth ends the
  // run.
  options.policy = WMH_POLICY_STOP_RAW;
  options.max_reads = 3;
  EXPECT_EQ(Decode(Module(), Memo(), options, trace, nullptr, &error), WMH_ERR_MODULE);
  EXPECT_STREQ(error.message, "the document took more than 3 reads");
}

}  // namespace
}  // namespace wmhtest
