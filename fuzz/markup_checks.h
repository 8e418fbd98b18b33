// What the converters' outputs must be, checked with well-kept readers (for
// the fuzz targets and the exporters' tests):
// UTF-8, HTML that libxml2's HTML parser reads without an error, XML that
// its XML parser reads without an error, and zip archives that minizip
// reads entry by entry with their checksums.  Each check answers an empty
// string, or what is wrong.
#ifndef WORDMARC_MARKUP_CHECKS_H
#define WORDMARC_MARKUP_CHECKS_H

#include <string>
#include <string_view>
#include <vector>

namespace wmcheck {

// Well-formed UTF-8 of scalar values, no overlong form.
bool ValidUtf8(std::string_view text);

// Parsed as HTML; `elements` receives the names of the elements in
// document order.
std::string HtmlProblem(std::string_view html, std::vector<std::string> *elements = nullptr);
std::string XmlProblem(std::string_view xml);

struct ZipEntry {
  std::string name;
  int method = -1;  // 0 stored, 8 deflated
  std::string data;
};
// Every entry of the archive in directory order, read to its end and
// checked against its size and checksum; the entries read before a problem
// stay in `entries`.
std::string ZipProblem(std::string_view archive, std::vector<ZipEntry> &entries);

}  // namespace wmcheck

#endif
