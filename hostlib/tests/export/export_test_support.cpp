/*
 * Lets tests look inside exported documents: ReadZip unpacks an archive held in a string, Xml
 * parses a part and answers XPath queries, and the paragraph functions flatten a paragraph to
 * plain text. Problems are recorded as test failures and the helpers then return empty or partial
 * results, so the test runs on. The nodes Xml hands out belong to its document and must not be
 * used after the Xml object is gone.
 */
#include "export_test_support.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpathInternals.h>
#include <unzip.h>

#include <cstring>

namespace wmhost::testing {
namespace {

// minizip's file functions over an archive in memory.
struct MemoryStream {
  // Borrowed, not owned: the archive string must outlive the zip handle.
  const std::string *data;
  uint64_t at = 0;
};
// The opaque pointer is the MemoryStream that ReadZip set up; returned here, it becomes the stream
// passed to the other functions. The file name and mode play no part.
voidpf OpenMemory(voidpf opaque, const void *, int) { return opaque; }
uLong ReadMemory(voidpf, voidpf stream, void *buf, uLong size) {
  auto *s = static_cast<MemoryStream *>(stream);
  // Reads stop at the end of the data: at 95 of 100 bytes, a request for 10 gives 5. A position at
  // or past the end gives 0.
  const uint64_t left = s->at < s->data->size() ? s->data->size() - s->at : 0;
  const uLong count = static_cast<uLong>(std::min<uint64_t>(left, size));
  std::memcpy(buf, s->data->data() + s->at, count);
  s->at += count;
  return count;
}
// Archives are only read here, so nothing is ever taken for writing.
uLong WriteMemory(voidpf, voidpf, const void *, uLong) { return 0; }
ZPOS64_T TellMemory(voidpf, voidpf stream) { return static_cast<MemoryStream *>(stream)->at; }
long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto *s = static_cast<MemoryStream *>(stream);
  // Stays 0 for a seek from the start. Seeking to the end with offset 0 and then asking for the
  // position is how minizip learns the archive's size.
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = s->at;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = s->data->size();
  s->at = base + offset;
  return 0;
}
// The stream is a local variable of ReadZip, so there is nothing to release.
int CloseMemory(voidpf, voidpf) { return 0; }
int ErrorMemory(voidpf, voidpf) { return 0; }

// Walks the tree in document order. ODF keeps text directly in the text nodes, while in OOXML it
// counts only inside a "t" element, so other text nodes are passed over there. Names are compared
// without their namespace prefix, so one test for "tab" serves both formats.
void AppendChildrenText(xmlNodePtr node, std::string &out, bool odt) {
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE) {
      if (odt) out += reinterpret_cast<const char *>(child->content);
      continue;
    }
    if (child->type != XML_ELEMENT_NODE) continue;
    const std::string name = reinterpret_cast<const char *>(child->name);
    // Paragraph properties can define tab stops in elements also named "tab"; going into them
    // would add tabs that are not in the text.
    if (name == "pPr" || name == "rPr") continue;  // properties, not text
    if (name == "tab") {
      out.push_back('\t');
    } else if (odt && name == "s") {
      // ODF writes runs of spaces as one element with a count: c="3" adds three spaces, and no
      // attribute means one.
      xmlChar *count = xmlGetProp(child, BAD_CAST "c");
      out.append(count != nullptr ? std::stoul(reinterpret_cast<char *>(count)) : 1, ' ');
      xmlFree(count);
    } else if (!odt && name == "t") {
      // libxml2 returns an allocated copy, which has to be freed here.
      xmlChar *text = xmlNodeGetContent(child);
      out += reinterpret_cast<const char *>(text);
      xmlFree(text);
    } else {
      // Runs, spans and other wrappers add nothing themselves, but their children may hold text.
      AppendChildrenText(child, out, odt);
    }
  }
}

}  // namespace

std::vector<ZipEntry> ReadZip(const std::string &archive) {
  MemoryStream stream{&archive};
  zlib_filefunc64_def functions = {};
  functions.zopen64_file = OpenMemory;
  functions.zread_file = ReadMemory;
  functions.zwrite_file = WriteMemory;
  functions.ztell64_file = TellMemory;
  functions.zseek64_file = SeekMemory;
  functions.zclose_file = CloseMemory;
  functions.zerror_file = ErrorMemory;
  // The stream lives on this stack frame, so the archive must be closed before the function
  // returns.
  functions.opaque = &stream;
  std::vector<ZipEntry> entries;
  // The name is a mere label, as OpenMemory ignores it.
  unzFile zip = unzOpen2_64("archive", &functions);
  if (zip == nullptr) {
    ADD_FAILURE() << "not a readable zip archive (" << archive.size() << " bytes)";
    return entries;
  }
  for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    char name[512];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      ADD_FAILURE() << "unreadable zip directory entry";
      break;
    }
    ZipEntry entry{name, static_cast<int>(info.compression_method), {}};
    EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK) << name;
    char buffer[1 << 16];
    // A result of 0 is the end of the entry and a negative one an error; both end the loop, and
    // the size check below then shows an entry that came out short.
    for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;)
      entry.data.append(buffer, n);
    // minizip compares the checksum on closing, once the entry has been read to its end, so
    // damaged data shows up here.
    EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name << ": checksum";
    EXPECT_EQ(entry.data.size(), info.uncompressed_size) << name;
    entries.push_back(std::move(entry));
  }
  unzClose(zip);
  return entries;
}

std::string ZipPart(const std::string &archive, const std::string &name) {
  // Unpacks the whole archive on each call. The temporary list lives until the loop ends, so the
  // data can be moved out of it; of entries with the same name the first is taken.
  for (ZipEntry &entry : ReadZip(archive)) {
    if (entry.name == name) return std::move(entry.data);
  }
  ADD_FAILURE() << "no " << name << " in the archive";
  return "";
}

Xml::Xml(const std::string &text) {
  // The parser may not fetch anything from the network, and its own messages are silenced because
  // the failure below reports the error with the start of the text.
  doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), "part.xml", nullptr,
                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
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
  // A failed parse was already reported by the constructor, so queries on it just find nothing.
  if (doc_ == nullptr) return nodes;
  // XPath expressions can use just the prefixes registered here. Matching goes by the namespace
  // URI, so the prefixes a part itself declares may differ.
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
  // Null means the expression could not be evaluated; one that matches nothing gives an empty
  // result and no failure.
  if (result == nullptr) {
    ADD_FAILURE() << "bad XPath " << xpath;
  } else if (result->nodesetval != nullptr) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      nodes.push_back(result->nodesetval->nodeTab[i]);
    }
  }
  // Frees the result's list but not the elements and attributes it points to, which stay in doc_.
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
  // An absent node and an empty one both give "", so a test that must tell them apart needs Count.
  return values.empty() ? "" : values.front();
}

std::string OdtParagraphText(xmlNodePtr paragraph) {
  std::string out;
  // The flag selects the ODF rules: bare text nodes and counted spaces.
  AppendChildrenText(paragraph, out, true);
  return out;
}

std::string DocxParagraphText(xmlNodePtr paragraph) {
  std::string out;
  // Here text comes from "t" elements, and an "s" element has no special meaning.
  AppendChildrenText(paragraph, out, false);
  return out;
}

}  // namespace wmhost::testing
