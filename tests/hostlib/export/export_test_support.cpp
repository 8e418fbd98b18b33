/*
 * Takes exported archives apart for the tests: ReadZip unpacks and checks the zip, ZipPart picks
 * one part out of it, and Xml parses that part and answers XPath queries. The paragraph functions
 * then turn a node found that way into plain text, with the tabs and spaces that ODT and DOCX
 * write as elements put back. Problems with the archive or the XML are recorded as test failures
 * and yield empty or partial results, so the caller carries on. Nodes belong to the Xml object
 * they came from and must not be used after it is gone.
 */
#include "export_test_support.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpathInternals.h>

#include <cstring>

namespace wmhost::testing {
namespace {

// Compares local names without their prefix, so text:tab and w:tab take the same branch. In ODT
// text nodes count wherever they stand; in DOCX only the content of t elements does.
void AppendChildrenText(xmlNodePtr node, std::string &out, bool odt) {
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE) {
      if (odt) out += reinterpret_cast<const char *>(child->content);
      continue;
    }
    if (child->type != XML_ELEMENT_NODE) continue;
    const std::string name = reinterpret_cast<const char *>(child->name);
    // A DOCX pPr can hold tab stops, also elements named tab, which would otherwise be added as
    // tab characters.
    if (name == "pPr" || name == "rPr") continue;  // properties, not text
    if (name == "tab") {
      out.push_back('\t');
    } else if (odt && name == "s") {
      xmlChar *count = xmlGetProp(child, BAD_CAST "c");
      // A c of 3 gives three spaces; without the attribute the element stands for one.
      out.append(count != nullptr ? std::stoul(reinterpret_cast<char *>(count)) : 1, ' ');
      xmlFree(count);
    } else if (!odt && name == "t") {
      xmlChar *text = xmlNodeGetContent(child);
      out += reinterpret_cast<const char *>(text);
      xmlFree(text);
    } else {
      AppendChildrenText(child, out, odt);
    }
  }
}

}  // namespace

std::vector<ZipEntry> ReadZip(const std::string &archive) {
  std::vector<ZipEntry> entries;
  const std::string problem = wmcheck::ZipProblem(archive, entries);
  if (!problem.empty())
    ADD_FAILURE() << problem << " (an archive of " << archive.size() << " bytes)";
  return entries;
}

std::string ZipPart(const std::string &archive, const std::string &name) {
  for (ZipEntry &entry : ReadZip(archive)) {
    // Moving is fine because the entries are a temporary of this call. The first entry of that
    // name wins.
    if (entry.name == name) return std::move(entry.data);
  }
  ADD_FAILURE() << "no " << name << " in the archive";
  return "";
}

Xml::Xml(const std::string &text) {
  doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), "part.xml", nullptr,
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // doc_ stays null after a failed parse, and Nodes then returns nothing instead of querying it.
  if (doc_ == nullptr) {
    const xmlError *error = xmlGetLastError();
    ADD_FAILURE() << "not well-formed XML: " << (error != nullptr ? error->message : "?") << "\n"
                  << text.substr(0, 2000);
  }
}

Xml::~Xml() {
  if (doc_ != nullptr) xmlFreeDoc(doc_);
}

std::vector<xmlNodePtr> Xml::Nodes(const std::string &xpath) const {
  std::vector<xmlNodePtr> nodes;
  if (doc_ == nullptr) return nodes;
  // XPath matches a name without a prefix only in no namespace, so queries must use these
  // prefixes, whatever the document itself declares.
  static constexpr const char *kPrefixes[][2] = {
      {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
      {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
      {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
      {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
      {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
      {"dc", "http://purl.org/dc/elements/1.1/"},
      {"manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"},
      {"w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
      {"cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"},
      {"ep", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"},
  };
  xmlXPathContextPtr context = xmlXPathNewContext(doc_);
  for (const auto &[prefix, uri] : kPrefixes) {
    xmlXPathRegisterNs(context, BAD_CAST prefix, BAD_CAST uri);
  }
  xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context);
  if (result == nullptr) {
    ADD_FAILURE() << "bad XPath " << xpath;
  } else if (result->nodesetval != nullptr) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      nodes.push_back(result->nodesetval->nodeTab[i]);
    }
  }
  // Frees the result and its list, but not the elements, which the document owns.
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return nodes;
}

size_t Xml::Count(const std::string &xpath) const { return Nodes(xpath).size(); }

std::vector<std::string> Xml::Values(const std::string &xpath) const {
  std::vector<std::string> values;
  for (xmlNodePtr node : Nodes(xpath)) {
    xmlChar *text = xmlNodeGetContent(node);
    values.emplace_back(text != nullptr ? reinterpret_cast<const char *>(text) : "");
    xmlFree(text);
  }
  return values;
}

std::string Xml::Value(const std::string &xpath) const {
  const std::vector<std::string> values = Values(xpath);
  // No match and an empty first match both give ""; Count tells them apart.
  return values.empty() ? "" : values.front();
}

std::string OdtParagraphText(xmlNodePtr paragraph) {
  std::string out;
  AppendChildrenText(paragraph, out, true);
  return out;
}

std::string DocxParagraphText(xmlNodePtr paragraph) {
  std::string out;
  AppendChildrenText(paragraph, out, false);
  return out;
}

}  // namespace wmhost::testing
