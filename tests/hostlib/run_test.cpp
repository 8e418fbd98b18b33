// The driver: the event trace against the program's, the break policies,
// the stop hook, the checks of the module's calls and the read-loop guards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_support.h"

namespace wmhtest {
namespace {

// Decodes small documents with Decode under different wmh_run_options and holds the recorded Trace
// against the program's output, a second run or written-out counts. A run goes chunk by chunk: the
// policy answers a break, a stop ends the chunk, and an on_stop hook may then change place and
// state before the next read. Reading goes on until the end of the document, an error or a
// callback that asks to stop. The tests share one module, so a setting made on it lasts beyond the
// run that needed it.
std::vector<Bytes> Documents() {
  return {Memo(),
          Write("{format tabs 8 16; align . .}\n{indent 3}{region}one{dtab}1.5\ntwo{br}\n{page}\n"
                "three {flag 0x60 x}y {on}four{off} {framed z}"),
          Write("plain\n\n{nobreak}last")};
}

TEST(Run, TheTraceIsTheProgramsInEachMode) {
  TempDir dir;
  const std::vector<Bytes> documents = Documents();
  for (size_t i = 0; i < documents.size(); ++i) {
    const std::string path = dir.Put("d" + std::to_string(i) + ".wm", documents[i]);
    struct Mode {
      int policy;
      uint32_t bufferKb;
      std::string args;
    } modes[] = {{WMH_POLICY_DEFAULT, 0, "events"},
                 {WMH_POLICY_STOP_RAW, 0, "events --chunked"},
                 {WMH_POLICY_ONE_CHUNK, 1, "events --buffer-kb 1"}};
    // A mode pairs the library's settings with the program's arguments for the same reading, so
    // the two must be changed together. The buffer size is set in each round, also to 0, because
    // the module would otherwise keep the size of the round before.
    for (const Mode &m : modes) {
      wmh_error error{};
      ASSERT_EQ(wmh_module_set_buffer_kb(Module(), m.bufferKb, &error), WMH_OK);
      wmh_run_options options{};
      options.policy = m.policy;
      options.check = WMH_CHECK_USER_VALUES | WMH_CHECK_ARGUMENTS;
      Trace trace;
      wmh_run_result result{};
      EXPECT_EQ(Decode(Module(), documents[i], options, trace, &result, &error), WMH_OK)
          << error.message;
      EXPECT_EQ(trace.Joined(), Program(m.args + " " + path)) << m.args << " " << path;
      EXPECT_EQ(result.wrong_user_values + result.bad_arguments, 0u) << result.first_bad_call;
      EXPECT_EQ(result.ended, 1);
    }
  }
  // Puts back the size 0 of the default mode; the last round left the shared module at 1 KB, which
  // later tests would inherit.
  wmh_module_set_buffer_kb(Module(), 0, nullptr);
}

TEST(Run, CharactersComeInRunsOrOneByOneWithTheirPositions) {
  const Bytes memo = Memo();
  wmh_run_options options{};
  Trace runs;
  ASSERT_EQ(Decode(Module(), memo, options, runs), WMH_OK);
  options.flags = WMH_RUN_POSITIONS;
  Trace single;
  ASSERT_EQ(Decode(Module(), memo, options, single), WMH_OK);
  // The joined text must not depend on how characters are grouped; only the number of events may
  // differ, which the next check shows.
  EXPECT_EQ(runs.Joined(), single.Joined());
  EXPECT_LT(runs.events.size(), single.events.size());
  int32_t last = 0;
  for (const wmh_event &e : single.events) {
    if (e.routine == WMH_CALL_STREAM_OPEN || e.routine == WMH_CALL_STREAM_READ) {
      // The two stream calls stand for no place in the document, so they carry -1 and must stay
      // out of the ordering check below.
      EXPECT_EQ(e.position, -1);
      continue;
    }
    if (e.routine == SO_EMIT_CHAR) {
      EXPECT_EQ(e.char_count, 1u);
      EXPECT_GE(e.position, last);  // one chunk goes on, never back
      last = e.position;
    }
  }
}

TEST(Run, BreakPoliciesAnswerAsTheyPromise) {
  const Bytes doc = Write("one\ntwo\n{page}\nthree\nfour");
  struct Case {
    int policy;
    int64_t reads;
  } cases[] = {{WMH_POLICY_ONE_CHUNK, 1}, {WMH_POLICY_STOP_RAW, 6}, {WMH_POLICY_AS_ONE_CHUNK, 6}};
  // The document has four paragraph breaks and one page break. A policy that stops at all of them
  // makes five stops and needs a sixth read to reach the end, hence reads 6 and stops 5; with one
  // chunk there is one read and no stop.
  for (const Case &c : cases) {
    wmh_run_options options{};
    options.policy = c.policy;
    Trace trace;
    wmh_run_result result{};
    ASSERT_EQ(Decode(Module(), doc, options, trace, &result), WMH_OK);
    EXPECT_EQ(result.reads, c.reads) << c.policy;
    EXPECT_EQ(result.stops, c.reads - 1);
    EXPECT_EQ(result.paragraphs, 4);
    EXPECT_EQ(result.page_breaks, 1);
  }
  // Scripted: a stop at the second break only.
  wmh_run_options options{};
  options.policy = WMH_POLICY_SCRIPTED;
  options.answer = [](void *, int64_t index, int32_t type, int32_t) -> uint16_t {
    // The index starts at 0 and counts on across reads. Were it counted anew in each read, the
    // five breaks would take three reads and not the two expected below.
    return index == 1 || type == SO_BREAK_END_OF_DOCUMENT ? SO_BREAK_STOP : SO_BREAK_GO_ON;
  };
  Trace trace;
  wmh_run_result result{};
  ASSERT_EQ(Decode(Module(), doc, options, trace, &result), WMH_OK);
  EXPECT_EQ(result.reads, 2);
  // "Go on" at the end too: the end of the document ends the read all the same.
  options.answer = [](void *, int64_t, int32_t, int32_t) -> uint16_t { return SO_BREAK_GO_ON; };
  result = {};
  ASSERT_EQ(Decode(Module(), doc, options, trace, &result), WMH_OK);
  EXPECT_EQ(result.reads, 1);
  EXPECT_EQ(result.ended, 1);
  options.answer = nullptr;
  wmh_error error{};
  // The scripted policy cannot run without an answer function, so the missing one is refused as a
  // bad argument.
  EXPECT_EQ(Decode(Module(), doc, options, trace, nullptr, &error), WMH_ERR_ARGUMENT);
}

// At the third stop it keeps its place; at the sixth it goes back there once.
struct GoBack {
  int32_t position = -1;
  wmh_saved_state state{};
  bool done = false;
  // Indexes 2 and 5 are the third and sixth stops. Place and state are saved at the same stop and
  // given back together, since the tabs and indent in force belong to that place. Returning 0 lets
  // the run go on.
  static int32_t At(void *context, wmh_stop *stop) {
    GoBack &g = *static_cast<GoBack *>(context);
    if (stop->index == 2) {
      g.position = stop->position;
      g.state = stop->state;
    } else if (stop->index == 5 && !g.done) {
      // Set before the jump so that no later stop can jump again, which would keep the run from
      // ending.
      g.done = true;
      stop->position = g.position;
      stop->state = g.state;
      stop->seek = 1;
      stop->restore = 1;
    }
    return 0;
  }
};

TEST(Run, AStopHookThatGoesBackHearsTheSameChunksAgain) {
  std::string source = "{format tabs 4 8}\n";
  for (int i = 0; i < 10; ++i) source += "{indent 2}line " + std::to_string(i) + "{tab}x\n";
  const Bytes doc = Write(source);
  wmh_run_options options{};
  options.policy = WMH_POLICY_STOP_RAW;
  Trace plain;
  ASSERT_EQ(Decode(Module(), doc, options, plain), WMH_OK);
  GoBack back;
  options.on_stop = &GoBack::At;
  options.stop_context = &back;
  Trace trace;
  ASSERT_EQ(Decode(Module(), doc, options, trace), WMH_OK);
  ASSERT_TRUE(back.done);
  auto reads = [](const Trace &t) {
    std::vector<size_t> at;
    // A read's event comes after the lines of its chunk, so i + 1 is where the next chunk's lines
    // begin: entry 2 is the start of the fourth chunk, entry 5 that of the seventh.
    for (size_t i = 0; i < t.events.size(); ++i) {
      if (t.events[i].routine == WMH_CALL_STREAM_READ) at.push_back(i + 1);
    }
    return at;
  };
  const std::vector<size_t> r = reads(plain), s = reads(trace);
  // More than six reads are needed so that the sixth ends at a break, where the hook is called,
  // and not at the end of the document.
  ASSERT_GT(r.size(), 6u);
  // Up to the sixth stop the two runs agree; from there the hook's run
  // hears again what came after the third.
  EXPECT_EQ(std::vector<std::string>(trace.lines.begin(), trace.lines.begin() + s[5]),
            std::vector<std::string>(plain.lines.begin(), plain.lines.begin() + r[5]));
  EXPECT_EQ(std::vector<std::string>(trace.lines.begin() + s[5], trace.lines.end()),
            std::vector<std::string>(plain.lines.begin() + r[2], plain.lines.end()));

  // A hook result other than 0 ends the run with an error of its own kind, the same one a stopping
  // event callback gives.
  options.on_stop = [](void *, wmh_stop *) -> int32_t { return 1; };
  wmh_error error{};
  EXPECT_EQ(Decode(Module(), doc, options, trace, nullptr, &error), WMH_ERR_STOPPED);
}

TEST(Run, AnEventCallbackCanStopTheRun) {
  Trace trace;
  trace.stopAfter = 5;
  wmh_run_options options{};
  wmh_error error{};
  EXPECT_EQ(Decode(Module(), Memo(), options, trace, nullptr, &error), WMH_ERR_STOPPED);
  EXPECT_EQ(trace.events.size(), 5u);  // and was not called again
}

}  // namespace
}  // namespace wmhtest
