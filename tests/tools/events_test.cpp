// The event trace: one JSON object per output-routine call, exactly.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tool_harness.h"

namespace wmtool::testing {
namespace {

// A format record with one tab stop, a plain paragraph and an indented one.
const char *const kTwoParagraphs = "{format tabs 2}\nA\n{indent 1}B\n";

// The stop at column 2 is reported as 288, on the same scale of 144 per column that turns {indent
// 1} into 144 in the traces below. The traces repeat these three calls as one unit wherever the
// tab table is sent.
const char *const kTabSet =
    "{\"call\":\"SOSetProperty\",\"args\":[21,0,0,0]}\n"
    "{\"call\":\"SOEmitTabStop\",\"args\":[1,0,32,288]}\n"
    "{\"call\":\"SOSetProperty\",\"args\":[23,0,0,0]}\n";

// Answering 0 to both paragraph breaks keeps the document within one read, so spacing and tabs
// appear once and VwStreamRead is logged last, after the calls made during it. Property 13 is sent
// again only when the indent changes: 0, then 144 for B, then 0 before the closing break.
TEST(EventTrace, WholeDocumentAsOneChunk) {
  // The empty std::string makes each + a string concatenation; without it, a literal would be
  // added to the pointer kTabSet, which does not compile.
  const std::string expected = std::string() +
                               "{\"call\":\"VwStreamOpen\",\"result\":0}\n"
                               "{\"call\":\"SODeclareSection\",\"args\":[0,0,0]}\n"
                               "{\"call\":\"SOSetSpacing\",\"args\":[3,240,0,0]}\n"
                               "{\"call\":\"SOSetProperty\",\"args\":[13,0,0,0]}\n" +
                               kTabSet +
                               "{\"call\":\"SOEmitChar\",\"args\":[65]}\n"
                               "{\"call\":\"SOEmitBreak\",\"args\":[1,0],\"answer\":0}\n"
                               "{\"call\":\"SOSetProperty\",\"args\":[13,144,0,0]}\n"
                               "{\"call\":\"SOEmitChar\",\"args\":[66]}\n"
                               "{\"call\":\"SOEmitBreak\",\"args\":[1,0],\"answer\":0}\n"
                               "{\"call\":\"SOSetProperty\",\"args\":[13,0,0,0]}\n"
                               "{\"call\":\"SOEmitBreak\",\"args\":[2,0],\"answer\":1}\n"
                               "{\"call\":\"VwStreamRead\",\"result\":0}\n";
  EXPECT_EQ(Events(kTwoParagraphs), expected);
}

// Here the paragraph breaks are answered 1, and each such answer ends the read, so the same source
// takes three reads. The last one carries no text, only the state calls and the closing break.
TEST(EventTrace, ChunkedReadsStopAtEveryBreakAndRestartTheChunk) {
  // Each chunk begins with spacing, indent and the remembered tab table; the
  // indent of a paragraph the host stopped at is reported again.
  const std::string chunkStart0 = std::string(
      "{\"call\":\"SOSetSpacing\",\"args\":[3,240,0,0]}\n"
      "{\"call\":\"SOSetProperty\",\"args\":[13,0,0,0]}\n");
  // The second chunk opens with A's indent of 0 and then moves to 144 for B. The third opens with
  // B's 144, so it cannot use chunkStart0, and no return to 0 follows.
  const std::string expected = std::string(
                                   "{\"call\":\"VwStreamOpen\",\"result\":0}\n"
                                   "{\"call\":\"SODeclareSection\",\"args\":[0,0,0]}\n") +
                               chunkStart0 + kTabSet +
                               "{\"call\":\"SOEmitChar\",\"args\":[65]}\n"
                               "{\"call\":\"SOEmitBreak\",\"args\":[1,0],\"answer\":1}\n"
                               "{\"call\":\"VwStreamRead\",\"result\":0}\n" +
                               chunkStart0 + kTabSet +
                               "{\"call\":\"SOSetProperty\",\"args\":[13,144,0,0]}\n"
                               "{\"call\":\"SOEmitChar\",\"args\":[66]}\n"
                               "{\"call\":\"SOEmitBreak\",\"args\":[1,0],\"answer\":1}\n"
                               "{\"call\":\"VwStreamRead\",\"result\":0}\n"
                               "{\"call\":\"SOSetSpacing\",\"args\":[3,240,0,0]}\n"
                               "{\"call\":\"SOSetProperty\",\"args\":[13,144,0,0]}\n" +
                               kTabSet +
                               "{\"call\":\"SOEmitBreak\",\"args\":[2,0],\"answer\":1}\n"
                               "{\"call\":\"VwStreamRead\",\"result\":0}\n";
  SessionOptions chunked;
  chunked.chunked = true;
  EXPECT_EQ(Events(kTwoParagraphs, chunked), expected);
}

TEST(EventTrace, EndOfInputCharacterAndFailureReport) {
  // A format record whose line-spacing byte lies past the end of the file.
  const std::string spacingCut = Events("{noformat}\n{raw 0 13 27 0 2 0 0 3 0 0}");
  // Both calls sit in one search string, so the failure report must come directly before the
  // spacing call. The spacing still goes out, as 61200, which is 255 times the 240 seen in the
  // traces above.
  EXPECT_NE(spacingCut.find("{\"call\":\"SOReportFailure\",\"args\":[1]}\n"
                            "{\"call\":\"SOSetSpacing\",\"args\":[3,61200,0,0]}\n"),
            std::string::npos)
      << spacingCut;
  // A literal-character escape whose character is missing.
  const std::string literalCut = Events("{raw 0 8 27 2 16}");
  // The missing character still reaches the host as 65535, the largest 16-bit value.
  EXPECT_NE(literalCut.find("{\"call\":\"SOEmitChar\",\"args\":[65535]}\n"), std::string::npos)
      << literalCut;
}

TEST(EventTrace, EveryLineIsOneOfTheDocumentedShapes) {
  // SOEmitBreak is left out of this list so that a break logged without its answer matches none of
  // the three patterns.
  const std::regex call(
      R"re(\{"call":"(SOEmitChar|SOEmitSpecial|SOEmitTabStop|SODeclareSection|SOReportFailure|SOSetSpacing|SOSetProperty)","args":\[-?\d+(,-?\d+)*\]\})re");
  const std::regex breakCall(R"re(\{"call":"SOEmitBreak","args":\[[12],0\],"answer":[01]\})re");
  const std::regex result(R"re(\{"call":"(VwStreamOpen|VwStreamRead)","result":-?\d+\})re");
  const std::string memo = ReadFile(WORDMARC_SAMPLES_SOURCE_DIR "/memo.wms");
  for (bool chunked : {false, true}) {
    SessionOptions options;
    options.chunked = chunked;
    std::istringstream trace(Events(memo, options));
    int lines = 0;
    for (std::string line; std::getline(trace, line); ++lines) {
      // regex_match must consume the whole line, so an extra field or trailing text fails too.
      EXPECT_TRUE(std::regex_match(line, call) || std::regex_match(line, breakCall) ||
                  std::regex_match(line, result))
          << line;
    }
    // An empty or very short trace would otherwise pass, since the loop would have little or
    // nothing to check.
    EXPECT_GT(lines, 100);
  }
}

}  // namespace
}  // namespace wmtool::testing
