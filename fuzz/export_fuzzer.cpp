// The ODT and DOCX exporters on any document, in any character set, with
// any title: each output is a zip archive that minizip reads entry by entry
// with every checksum and size right, holding the parts its format needs
// (an ODT's stored mimetype first), and every XML part of it is XML that
// libxml2 reads without an error.
//
// Input: the converters' head (ConverterInput: set, title), then the
// document.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "convert_fuzz.h"
#include "fuzz_host.h"
#include "host_memory.h"
#include "markup_checks.h"

namespace {

using namespace wmfuzz;
using namespace wmcheck;

bool EndsWith(const std::string &s, const char *end) {
  const std::string e(end);
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

void CheckArchive(const std::string &archive, int format) {
  std::vector<ZipEntry> entries;
  std::string problem = ZipProblem(archive, entries);
  for (const ZipEntry &e : entries) {
    if (!problem.empty()) break;
    if (EndsWith(e.name, ".xml") || EndsWith(e.name, ".rels")) {
      const std::string xml = XmlProblem(e.data);
      if (!xml.empty()) problem = e.name + ": " + xml;
    }
  }
  const std::vector<std::string> needed =
      format == WMH_FORMAT_ODT
          ? std::vector<std::string>{"mimetype", "content.xml", "styles.xml",
                                     "META-INF/manifest.xml"}
          : std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml"};
  for (const std::string &name : needed) {
    bool found = false;
    for (const ZipEntry &e : entries) found = found || e.name == name;
    if (problem.empty() && !found) problem = "no " + name;
  }
  if (problem.empty() && format == WMH_FORMAT_ODT &&
      (entries.front().name != "mimetype" || entries.front().method != 0 ||
       entries.front().data != "application/vnd.oasis.opendocument.text"))
    problem = "the mimetype is not the first entry, stored, naming an OpenDocument text";
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", format == WMH_FORMAT_ODT ? "odt" : "docx", problem.c_str());
    Fail("an exported document is not a well-formed archive of well-formed parts");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const ConverterInput head = ReadConverterInput(data, size);
  const uint8_t *doc = head.rest;
  const size_t docSize = head.restSize;
  const int32_t handles = HostMemoryLiveHandles();

  for (int format : {WMH_FORMAT_ODT, WMH_FORMAT_DOCX}) {
    wmh_convert_options options{};
    options.format = format;
    options.charset = head.charset;
    options.title = head.title.c_str();
    const Converted c = ConvertDocument(doc, docSize, options);
    if (c.status == WMH_ERR_NOT_A_DOCUMENT) return 0;
    if (c.status != WMH_OK) {
      std::fprintf(stderr, "%s\n", c.message.c_str());
      Fail("an export failed");
    }
    CheckArchive(c.output, format);
  }
  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  return 0;
}
