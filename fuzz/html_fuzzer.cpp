// The text and HTML converters on any document, in any character set and
// break policy, with any title: the text is valid UTF-8, and the HTML page
// is valid UTF-8 that libxml2's HTML parser reads without an error, with
// the page's frame (html, head, title, style, body) once and in order, and
// in the body only paragraphs and what the converter puts in them.  The
// policy that stops where one chunk would go on gives what one chunk gives.
//
// Input: the converters' head (ConverterInput: set, title), then
//   byte 0    bits 0-1 the policy (default, one chunk, stop raw, as one
//             chunk), bit 2 tabs expanded in the text
//   the rest  the document
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "convert_fuzz.h"
#include "fuzz_host.h"
#include "host_memory.h"
#include "markup_checks.h"

namespace {

using namespace wmfuzz;
using namespace wmcheck;

constexpr int32_t kPolicies[4] = {WMH_POLICY_DEFAULT, WMH_POLICY_ONE_CHUNK, WMH_POLICY_STOP_RAW,
                                  WMH_POLICY_AS_ONE_CHUNK};

void CheckPage(const std::string &html) {
  WMFUZZ_CHECK(ValidUtf8(html));
  std::vector<std::string> elements;
  const std::string problem = HtmlProblem(html, &elements);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n%s\n", problem.c_str(), html.c_str());
    Fail("the HTML page is not well formed");
  }
  static const std::vector<std::string> kFrame = {"html", "head", "meta", "title", "style", "body"};
  WMFUZZ_CHECK(elements.size() >= kFrame.size());
  WMFUZZ_CHECK(std::vector<std::string>(elements.begin(), elements.begin() + 6) == kFrame);
  // The body holds the one page box, then what the paragraphs are made of.
  static const std::set<std::string> kInBody = {"p", "hr", "span", "sub", "sup", "br"};
  size_t first = kFrame.size();
  if (first < elements.size() && elements[first] == "div") ++first;
  for (size_t i = first; i < elements.size(); ++i) {
    if (kInBody.count(elements[i]) == 0) {
      std::fprintf(stderr, "element %s in the body\n", elements[i].c_str());
      Fail("the HTML body holds an element the converter does not make");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const ConverterInput head = ReadConverterInput(data, size);
  Input in(head.rest, head.restSize);
  const uint8_t flags = in.Byte();
  size_t docSize = 0;
  const uint8_t *doc = in.Rest(&docSize);
  const int32_t handles = HostMemoryLiveHandles();

  wmh_convert_options options{};
  options.charset = head.charset;
  options.title = head.title.c_str();
  options.policy = kPolicies[flags & 3];
  options.expand_tabs = (flags & 4) != 0;
  options.format = WMH_FORMAT_TEXT;
  const Converted text = ConvertDocument(doc, docSize, options);
  WMFUZZ_CHECK(text.status == WMH_OK || text.status == WMH_ERR_NOT_A_DOCUMENT);
  WMFUZZ_CHECK(ValidUtf8(text.output));

  options.format = WMH_FORMAT_HTML;
  const Converted html = ConvertDocument(doc, docSize, options);
  WMFUZZ_CHECK(html.status == text.status);
  if (html.status == WMH_OK) CheckPage(html.output);

  if (options.policy == WMH_POLICY_AS_ONE_CHUNK && html.status == WMH_OK) {
    options.policy = WMH_POLICY_ONE_CHUNK;
    if (ConvertDocument(doc, docSize, options).output != html.output)
      Fail("the page read in chunks differs from the page of one chunk");
    options.format = WMH_FORMAT_TEXT;
    if (ConvertDocument(doc, docSize, options).output != text.output)
      Fail("the text read in chunks differs from the text of one chunk");
  }
  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  return 0;
}
