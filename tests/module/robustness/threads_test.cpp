// Distinct documents decoded on distinct threads at the same time, each
// with its own block, stream, file and recorder: every thread's output must
// be the one the same document gives on its own.  Under ThreadSanitizer
// this also shows that the module and the host stand-ins share no
// unsynchronised state.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fault_session.h"

using namespace wmtest;

namespace {

constexpr int kThreads = 8;
constexpr int kRoundsPerThread = 16;

// Eight documents unlike each other: different lengths, tab tables, look-aheads.
std::vector<Doc> Documents() {
  std::vector<Doc> docs;
  for (int copies = 1; copies <= 4; ++copies) docs.push_back(wmseeds::Memo(copies));
  docs.push_back(wmseeds::ManyTabs());
  docs.push_back(wmseeds::LookAheadEscape3(400));
  docs.push_back(wmseeds::LookAheadNoEarlyEnd(30, 3000));
  docs.push_back(wmseeds::Paragraph());
  return docs;
}

// Every other thread stops at every break and takes the 64-bit path, so
// that chunk starts and both positioning paths run side by side.
std::vector<std::string> Decode(const Doc &doc, int index) {
  Session s(doc, index % 2 == 1);
  if (index % 2 == 1) s.recorder.StopAtEveryBreak();
  EXPECT_EQ(s.Open(), WM_OK);
  s.recorder.Take();
  EXPECT_TRUE(s.ReadToEnd());
  EXPECT_EQ(s.WrongUserValues(), 0u);
  return s.recorder.Take();
}

TEST(Threads, DistinctDocumentsDecodedAtOnceGiveTheirSingleThreadedOutput) {
  UTClearAllGlobalOptions();
  UTSetBufferSizeKb(1);  // every document spans several loads
  const std::vector<Doc> docs = Documents();
  ASSERT_EQ(static_cast<int>(docs.size()), kThreads);
  std::vector<std::vector<std::string>> alone;
  for (int i = 0; i < kThreads; ++i) alone.push_back(Decode(docs[i], i));
  const int32_t handles = HostMemoryLiveHandles();

  std::atomic<int> ready{0};
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();  // start together
      for (int round = 0; round < kRoundsPerThread; ++round)
        if (Decode(docs[i], i) != alone[i]) ++mismatches[i];
    });
  }
  for (std::thread &t : threads) t.join();

  for (int i = 0; i < kThreads; ++i)
    EXPECT_EQ(mismatches[i], 0) << "document " << i << " decoded differently on its thread";
  EXPECT_EQ(HostMemoryLiveHandles(), handles);
  UTClearAllGlobalOptions();
}

}  // namespace
