// The writer's source language: any text is a source.
//
// - A source the writer refuses gets a message and the number of a line of
//   the source; nothing it reads may crash it or throw past it.
// - Read one byte at a time, a source gives the same document, or the same
//   error on the same line, as read whole: the parser holds no line whole
//   and must not depend on where its reads end.
// - A source it accepts writes a document that the module decodes to its
//   end, every call with the host's user values and its arguments in range,
//   and opens, unless the source asks for a malformed file ({noformat},
//   record headers and trailers of its own, raw bytes, any escape, a format
//   record of any sub-records).
// - The round trip on the text: the document's text, written back as a
//   source of plain lines (page breaks as an armed page byte), makes a
//   document with the same text.
//
// Input: the source text itself, so that any source file is a seed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "charset/charset.h"
#include "common/output_buffer.h"
#include "convert/convert.h"
#include "document_writer.h"
#include "fuzz_host.h"
#include "host_memory.h"
#include "source_parser.h"

namespace {

using namespace wmfuzz;
using wmtool::writer::WriteDocument;
using wmtool::writer::WriteResult;

// A source handed over one byte at a time.
class ByteByByteSource : public wmtool::writer::MemorySource {
 public:
  using MemorySource::MemorySource;
  size_t Read(char *buffer, size_t size, std::string &error) override {
    return MemorySource::Read(buffer, std::min<size_t>(size, 1), error);
  }
};

class BytesOutput : public wmtool::writer::DocumentOutput {
 public:
  bool Write(const uint8_t *bytes, size_t size) override {
    this->bytes.insert(this->bytes.end(), bytes, bytes + size);
    return true;
  }
  std::vector<uint8_t> bytes;
};

// Whether the source may make a malformed file on purpose: no format
// record, record headers or trailers of its choosing, bytes outside records
// or as they stand, any escape, a format record of any sub-records.
bool MayMalform(std::string_view source) {
  wmtool::writer::MemorySource input(source);
  wmtool::writer::SourceParser parser(input);
  wmtool::writer::SourceItem item;
  while (parser.Next(item)) {
    if (item.kind != wmtool::writer::SourceItem::kCommand) continue;
    const std::string_view name = wmtool::writer::CommandName(item.text);
    for (const char *malforming : {"noformat", "header", "trailer", "raw", "esc", "bytes"})
      if (name == malforming) return true;
    if (name == "format") {
      const std::string_view rest = wmtool::writer::CommandRest(item.text);
      for (const char *clause : {"sub", "len=", "unused"})
        if (rest.find(clause) != std::string_view::npos) return true;
    }
  }
  return false;
}

// Any document, refused or not, decodes to its end: open (a refused
// document is read from the start all the same), section, reads with every
// break but the end answered "go on", every call checked.
void CheckDecodes(const std::vector<uint8_t> &doc) {
  const BreakScript goOn;
  Host h(LinkedModule(), doc.data(), doc.size(), false, &goOn);
  if (h.Open() != WM_OK) h.Seek(0);
  h.Section();
  do h.Read();
  while (!h.AtEnd());
}

struct Decoded {
  wmhost::Status status;
  int32_t openResult = -1;
  std::string text;
};

// The document through the library's driver with its checks, into the text
// converter.
Decoded DecodeToText(const std::vector<uint8_t> &doc) {
  const auto file = wmhost::MemoryFile::Borrow(doc.data(), doc.size(), "written document");
  wmhost::StringOutput out;
  wmhost::Status made;
  const auto text = wmhost::MakeConverter(wmhost::ConvertOptions{}, out, made);
  CheckOk(made, "the text converter");
  wmhost::RunOptions run;
  run.check = WMH_CHECK_USER_VALUES | WMH_CHECK_ARGUMENTS;
  wmhost::Session session(LinkedModule(), *file, *text, run);
  Decoded d;
  d.status = session.Run();
  d.openResult = session.result().open_result;
  if (session.result().wrong_user_values != 0 || session.result().bad_arguments != 0) {
    std::fprintf(stderr, "%s\n", session.result().first_bad_call);
    Fail("a written document made a call with other user values or an argument out of range");
  }
  d.text = std::move(out.text);
  return d;
}

// The text output as a source of plain lines: braces written as commands,
// a line that ends with a page break (form feed) as the line, then the
// armed page byte in a record of its own that ends the paragraph.
std::string SourceOfText(std::string_view text) {
  std::string source;
  for (char c : text) {
    switch (c) {
      case '{': source += "{{"; break;
      case '}': source += "{rb}"; break;
      case '\f': source += "{esc 11}{cut}{bytes 4}{nobreak}"; break;
      default: source.push_back(c);
    }
  }
  return source;
}

int Lines(std::string_view source) {
  int lines = 1;
  for (char c : source) lines += c == '\n';
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view source(reinterpret_cast<const char *>(data), size);
  const int32_t handles = HostMemoryLiveHandles();

  const WriteResult whole = WriteDocument(source);
  ByteByByteSource pieces(source);
  BytesOutput piecesOutput;
  const wmtool::writer::WriteStatus piecewise =
      WriteDocument(pieces, wmhost::Charset::Latin1(), piecesOutput);
  if (!whole.ok()) {
    WMFUZZ_CHECK(!whole.error.empty());
    WMFUZZ_CHECK(whole.errorLine >= 1 && whole.errorLine <= Lines(source));
    WMFUZZ_CHECK(piecewise.error == whole.error && piecewise.errorLine == whole.errorLine);
    return 0;
  }
  WMFUZZ_CHECK(piecewise.ok() && piecesOutput.bytes == whole.bytes);

  CheckDecodes(whole.bytes);
  const Decoded first = DecodeToText(whole.bytes);
  if (first.openResult == WM_OPEN_NOT_A_DOCUMENT) {
    if (!MayMalform(source)) Fail("the module refused a document written from a plain source");
    return 0;
  }
  CheckOk(first.status, "decoding a written document");

  const std::string again = SourceOfText(first.text);
  const WriteResult rewritten = WriteDocument(again);
  if (!rewritten.ok()) {
    std::fprintf(stderr, "line %d: %s\n", rewritten.errorLine, rewritten.error.c_str());
    Fail("the writer refused the source made of a document's text");
  }
  const Decoded second = DecodeToText(rewritten.bytes);
  CheckOk(second.status, "decoding the document written from the text");
  if (second.text != first.text) {
    std::fprintf(stderr, "text:\n%s\nagain:\n%s\n", first.text.c_str(), second.text.c_str());
    Fail("the document written from a document's text has another text");
  }
  WMFUZZ_CHECK(HostMemoryLiveHandles() == handles);
  return 0;
}
