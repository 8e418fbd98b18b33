// Distinct documents on distinct threads: each thread converts and pulls
// its own documents through the one module, and gets what one thread gets.
#include <gtest/gtest.h>

#include <thread>

#include "host_test_support.h"

namespace wmhtest {
namespace {

// Checks that threads sharing one module do not disturb each other's conversions. The expected
// texts, events and paragraphs are made first on the main thread; then eight threads repeat the
// same three calls on their own documents, and the results are compared after all have been
// joined.
TEST(Threads, DistinctDocumentsAtOnceGiveTheirSingleThreadedResults) {
  constexpr int kThreads = 8;
  std::vector<Bytes> docs;
  for (int t = 0; t < kThreads; ++t) {
    std::string source = "{format tabs 6 12; align . .}\n";
    // Lengths run from 200 lines for thread 0 to 459 for thread 7, so the threads are at different
    // places in their work.
    for (int i = 0; i < 200 + 37 * t; ++i) {
      source += "{indent " + std::to_string(1 + (i + t) % 4) + "}thread " + std::to_string(t) +
                " line " + std::to_string(i) + "{dtab}" + std::to_string(i) + ".5\n";
    }
    docs.push_back(Write(source));
  }
  std::vector<std::string> texts, events;
  std::vector<std::vector<PulledParagraph>> paragraphs;
  for (const Bytes &doc : docs) {
    texts.push_back(Convert(doc, WMH_FORMAT_TEXT, WMH_POLICY_DEFAULT, true));
    events.push_back(Convert(doc, WMH_FORMAT_EVENTS, WMH_POLICY_STOP_RAW));
    paragraphs.push_back(Paragraphs(doc));
  }
  // Sized before the threads start: each thread writes only its own slot, so no lock is needed and
  // no vector grows under another thread.
  std::vector<std::string> gotTexts(kThreads), gotEvents(kThreads);
  std::vector<std::vector<PulledParagraph>> gotParagraphs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value, because the loop changes t while the threads run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        gotTexts[t] = Convert(docs[t], WMH_FORMAT_TEXT, WMH_POLICY_DEFAULT, true);
        gotEvents[t] = Convert(docs[t], WMH_FORMAT_EVENTS, WMH_POLICY_STOP_RAW);
        gotParagraphs[t] = Paragraphs(docs[t]);
      }
    });
  }
  for (std::thread &t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(gotTexts[t], texts[t]) << t;
    EXPECT_EQ(gotEvents[t], events[t]) << t;
    EXPECT_EQ(gotParagraphs[t], paragraphs[t]) << t;
  }
}

}  // namespace
}  // namespace wmhtest
