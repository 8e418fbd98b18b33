// A host file that fails: the sample document is decoded once for every
// read, seek and tell call the module makes, with that one call failing
// (and, for reads, every later one too).  Each run must come to the
// end-of-document break, hold nothing once the stream and the block are
// released, and leave the stream usable: rewound once the host behaves,
// it decodes the document exactly as a run without faults does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_session.h"

using namespace wmtest;

namespace {

enum class Fault { kRead, kReadsFromThenOn, kSeek, kTell };

struct Case {
  Fault fault;
  bool path64;
};

std::string Name(const ::testing::TestParamInfo<Case> &info) {
  static const char *const kFaults[] = {"Read", "ReadsFromThenOn", "Seek", "Tell"};
  return std::string(kFaults[static_cast<int>(info.param.fault)]) +
         (info.param.path64 ? "64" : "32");
}

class HostFaults : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    HostMemoryReset();
    UTClearAllGlobalOptions();
    UTSetBufferSizeKb(1);  // the sample spans several loads
  }
  void TearDown() override { UTClearAllGlobalOptions(); }

  // The calls of the faulty kind that a run without faults makes.
  uint32_t CallsWithoutFaults(std::vector<std::string> *events) {
    FaultSession run(SampleDocument(), GetParam().path64);
    EXPECT_TRUE(run.OpenAndDecode());
    EXPECT_EQ(run.opened, WM_OK);
    *events = run.s.recorder.events;
    switch (GetParam().fault) {
      case Fault::kRead:
      case Fault::kReadsFromThenOn: return static_cast<uint32_t>(run.s.file.counters().reads);
      case Fault::kSeek: return static_cast<uint32_t>(run.s.file.counters().seeks);
      case Fault::kTell: return static_cast<uint32_t>(run.s.file.counters().tells);
    }
    return 0;
  }

  // Call numbers count from 1; 0 makes the file behave.
  static void Arm(wmhost::File &file, Fault fault, uint32_t call) {
    EditFaults(file, [&](wmh_file_faults &f) {
      f.fail_read_call = fault == Fault::kRead || fault == Fault::kReadsFromThenOn ? call : 0;
      f.fail_reads_from_then_on = fault == Fault::kReadsFromThenOn;
      f.fail_seek_call = fault == Fault::kSeek ? call : 0;
      f.fail_tell_call = fault == Fault::kTell ? call : 0;
    });
  }
};

TEST_P(HostFaults, EveryCallFailingInTurnEndsTheDocumentAndLeavesTheStreamUsable) {
  std::vector<std::string> clean;
  const uint32_t calls = CallsWithoutFaults(&clean);
  // Several of each, or the test would prove little.
  ASSERT_GE(calls, GetParam().fault == Fault::kSeek ? 2u : 4u);

  for (uint32_t call = 1; call <= calls; ++call) {
    SCOPED_TRACE("failing call " + std::to_string(call) + " of " + std::to_string(calls));
    {
      FaultSession run(SampleDocument(), GetParam().path64);
      Arm(run.s.file, GetParam().fault, call);
      ASSERT_TRUE(run.OpenAndDecode()) << "no end-of-document break";
      EXPECT_EQ(run.s.WrongUserValues(), 0u);

      Arm(run.s.file, GetParam().fault, 0);
      ASSERT_TRUE(run.Rewind()) << "no end-of-document break after the rewind";
      EXPECT_EQ(run.s.recorder.events, clean) << "the stream did not recover";
    }
    EXPECT_EQ(HostMemoryLiveHandles(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, HostFaults,
                         ::testing::Values(Case{Fault::kRead, false}, Case{Fault::kRead, true},
                                           Case{Fault::kReadsFromThenOn, false},
                                           Case{Fault::kReadsFromThenOn, true},
                                           Case{Fault::kSeek, false}, Case{Fault::kSeek, true},
                                           Case{Fault::kTell, false}, Case{Fault::kTell, true}),
                         Name);

}  // namespace
