/*
 * Three independent checks on text or bytes held in memory, next to a plain UTF-8 validator. The
 * two markup checks share one path: a fresh libxml2 context parses the input, its recorded error
 * becomes the answer, then document and context are freed. The archive check gives minizip
 * callbacks over a memory view, walks the directory and unpacks each entry it can open. An empty
 * answer means no problem was found.
 */
#include "markup_checks.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <unzip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace wmcheck {

// The lead byte's high bits choose the length; 0 marks a stray continuation byte or an impossible
// lead. Empty input is valid.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // The mask keeps the lead's payload bits: for n = 3, 0x7F >> 3 is 0x0F, so E2 82 AC starts at
    // 2 and ends as 0x20AC.
    uint32_t c = n == 1 ? b : b & (0x7Fu >> n);
    for (size_t k = 1; k < n; ++k) {
      const uint8_t t = static_cast<uint8_t>(s[i + k]);
      if ((t >> 6) != 2) return false;
      c = c << 6 | (t & 0x3F);
    }
    // Smallest value that needs each length: C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

namespace {

// libxml2 reports through a handler of the thread; the parsers' own
// reporting is off, so only what a context records counts.
void Quiet(void *, const char *, ...) {}

// A document alone proves nothing, since the HTML parser recovers from errors and still returns a
// tree. The message is copied, so the answer outlives the context.
std::string ContextProblem(xmlParserCtxtPtr context, xmlDocPtr doc) {
  std::string problem;
  if (doc == nullptr || !context->wellFormed || context->errNo != 0) {
    const xmlError &e = context->lastError;
    problem =
        "line " + std::to_string(e.line) + ": " + (e.message != nullptr ? e.message : "not parsed");
    while (!problem.empty() && problem.back() == '\n') problem.pop_back();
  }
  return problem;
}

// Adding a node before descending into its children gives document order. Siblings are looped
// over, so recursion grows only with nesting depth.
void CollectElements(xmlNodePtr node, std::vector<std::string> &names) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE)
      names.emplace_back(reinterpret_cast<const char *>(node->name));
    CollectElements(node->children, names);
  }
}

}  // namespace

std::string HtmlProblem(std::string_view html, std::vector<std::string> *elements) {
  xmlSetGenericErrorFunc(nullptr, &Quiet);
  htmlParserCtxtPtr context = htmlNewParserCtxt();
  if (context == nullptr) return "no parser";
  htmlDocPtr doc =
      htmlCtxtReadMemory(context, html.data(), static_cast<int>(html.size()), "page.html", "UTF-8",
                         HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  std::string problem = ContextProblem(context, doc);
  // Names are appended even when a problem was found, from whatever tree the parser recovered.
  if (doc != nullptr && elements != nullptr) CollectElements(xmlDocGetRootElement(doc), *elements);
  if (doc != nullptr) xmlFreeDoc(doc);
  htmlFreeParserCtxt(context);
  return problem;
}

std::string XmlProblem(std::string_view xml) {
  xmlSetGenericErrorFunc(nullptr, &Quiet);
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return "no parser";
  // No encoding is passed, so the XML's own declaration or byte order mark decides it.
  xmlDocPtr doc =
      xmlCtxtReadMemory(context, xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  std::string problem = ContextProblem(context, doc);
  if (doc != nullptr) xmlFreeDoc(doc);
  xmlFreeParserCtxt(context);
  return problem;
}

namespace {

// minizip's file functions over an archive in memory.
struct MemoryArchive {
  std::string_view bytes;
  uint64_t at = 0;
};
// The opaque pointer becomes the stream, which is how the other callbacks receive the
// MemoryArchive.
voidpf OpenArchive(voidpf opaque, const void *, int) { return opaque; }
uLong ReadArchive(voidpf, voidpf stream, void *buffer, uLong size) {
  auto *a = static_cast<MemoryArchive *>(stream);
  const uint64_t left = a->at < a->bytes.size() ? a->bytes.size() - a->at : 0;
  const uLong n = static_cast<uLong>(std::min<uint64_t>(left, size));
  if (n != 0) std::memcpy(buffer, a->bytes.data() + a->at, n);
  a->at += n;
  return n;
}
uLong WriteArchive(voidpf, voidpf, const void *, uLong) { return 0; }
ZPOS64_T TellArchive(voidpf, voidpf stream) { return static_cast<MemoryArchive *>(stream)->at; }
long SeekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto *a = static_cast<MemoryArchive *>(stream);
  const uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR   ? a->at
                        : origin == ZLIB_FILEFUNC_SEEK_END ? a->bytes.size()
                                                           : 0;
  // Seeking exactly to the end is allowed; a read there returns 0.
  if (base + offset > a->bytes.size()) return -1;
  a->at = base + offset;
  return 0;
}
int CloseArchive(voidpf, voidpf) { return 0; }
int ArchiveError(voidpf, voidpf) { return 0; }

}  // namespace

std::string ZipProblem(std::string_view archive, std::vector<ZipEntry> &entries) {
  // Must outlive the open archive, since minizip keeps a pointer to it.
  MemoryArchive memory{archive};
  zlib_filefunc64_def functions = {};
  functions.zopen64_file = OpenArchive;
  functions.zread_file = ReadArchive;
  functions.zwrite_file = WriteArchive;
  functions.ztell64_file = TellArchive;
  functions.zseek64_file = SeekArchive;
  functions.zclose_file = CloseArchive;
  functions.zerror_file = ArchiveError;
  functions.opaque = &memory;
  unzFile zip = unzOpen2_64("archive", &functions);
  if (zip == nullptr) return "not a zip archive minizip can open";
  std::string problem;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) problem = "no readable central directory";
  int at = unzGoToFirstFile(zip);
  for (; problem.empty() && at == UNZ_OK; at = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[512];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      problem = "an unreadable directory entry";
      break;
    }
    ZipEntry entry{name, static_cast<int>(info.compression_method), {}};
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
      problem = entry.name + ": cannot be opened";
      break;
    }
    char buffer[1 << 14];
    int n;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) entry.data.append(buffer, n);
    if (n < 0) problem = entry.name + ": cannot be read to its end";
    // minizip reports a checksum mismatch only on closing an entry read to its end. An earlier
    // read error keeps its own message.
    if (unzCloseCurrentFile(zip) != UNZ_OK && problem.empty()) problem = entry.name + ": checksum";
    if (problem.empty() && entry.data.size() != info.uncompressed_size)
      problem = entry.name + ": another size than its directory entry says";
    // An entry that failed while being read is kept too, with the data obtained so far.
    entries.push_back(std::move(entry));
  }
  if (problem.empty() && at != UNZ_END_OF_LIST_OF_FILE) problem = "the directory ends early";
  // The caller must pass an empty vector: one leftover entry would make a sound archive of two
  // count as three.
  if (problem.empty() && entries.size() != global.number_entry)
    problem = "the directory counts another number of entries";
  unzClose(zip);
  return problem;
}

}  // namespace wmcheck
