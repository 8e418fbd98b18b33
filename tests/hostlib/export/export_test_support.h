// What the exporter tests share: the zip read back through minizip's
// reading side, and XML parsed and queried with libxml2.
#ifndef WORDMARC_HOST_TESTS_EXPORT_SUPPORT_H
#define WORDMARC_HOST_TESTS_EXPORT_SUPPORT_H

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <vector>

#include "markup_checks.h"

namespace wmhost::testing {

using ZipEntry = wmcheck::ZipEntry;
// The archive's entries in directory order, each read and its checksum
// checked; the test fails if the archive cannot be read.
std::vector<ZipEntry> ReadZip(const std::string &archive);
// The entry called name; the test fails when there is none.
std::string ZipPart(const std::string &archive, const std::string &name);

// A parsed XML document; the test fails if it is not well-formed.  XPath
// queries know the prefixes office, style, text, fo, meta, dc, manifest, w,
// cp and ep (extended properties).
class Xml {
 public:
  explicit Xml(const std::string &text);
  ~Xml();
  Xml(const Xml &) = delete;
  Xml &operator=(const Xml &) = delete;

  bool ok() const { return doc_ != nullptr; }
  size_t Count(const std::string &xpath) const;
  // The string values of the nodes xpath selects, in document order.
  std::vector<std::string> Values(const std::string &xpath) const;
  std::string Value(const std::string &xpath) const;  // the first, or ""
  // The nodes xpath selects, for walking their children.
  std::vector<xmlNodePtr> Nodes(const std::string &xpath) const;

 private:
  xmlDocPtr doc_ = nullptr;
};

// The text of an ODT paragraph as the reader sees it: <text:s> as its
// spaces, <text:tab> as a tab, and the spans' text in order.
std::string OdtParagraphText(xmlNodePtr paragraph);
// The text of a DOCX paragraph: its <w:t> text and <w:tab> as a tab.
std::string DocxParagraphText(xmlNodePtr paragraph);

}  // namespace wmhost::testing

#endif
