// The page's calls into the program (bridge.h).  Every document is read
// through the host library's C interface, over a stream of the bytes the
// page handed in that reports how far the module has read; the verdict on a
// file is the library's, as `wordmarc info` gives it.
#include "bridge.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "linked_module.h"
#include "wordmarc.h" /* the module's numbers: SO_*, WM_HOSTFILE_* */
#include "wordmarc_host.h"

// The JavaScript side (wordmarc.js): output pieces and progress.
EM_JS(void, wmw_js_output, (uint32_t address, uint32_t size),
      { Module.wordmarcOutput(address, size); });
// Byte counts cross as doubles so that JavaScript gets plain numbers; a 64-bit integer would need
// BigInt.
EM_JS(void, wmw_js_progress, (double done, double total),
      { Module.wordmarcProgress(done, total); });

namespace {

template <typename T>
T *At(uint32_t address) {
  return reinterpret_cast<T *>(static_cast<uintptr_t>(address));
}
// Narrowing loses nothing, because the program's memory is a 32-bit one; a null pointer becomes 0,
// which the page takes as failure.
template <typename T>
uint32_t AddressOf(T *pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// What a handle from wmw_open points to. It owns the bytes and the module, and its message is
// shared by the calls on the document, a later failure replacing an earlier one. An open
// Paragraphs points back here, so it has to be closed before the document is.
struct Document {
  uint8_t *bytes = nullptr;  // the page's, taken over
  size_t size = 0;
  wmh_module *module = nullptr;
  std::string message;
  std::string verdictWord;  // the library's, of the last wmw_identify
  ~Document() {
    wmh_module_free(module);
    std::free(bytes);
  }
};

// The document's bytes as a caller's stream: each read that goes further
// than any before reports progress, once per hundredth of the document.
struct Reading {
  const Document *document;
  int64_t at = 0;
  int64_t furthest = 0;
  // Starts at -1 so that a first read still within hundredth 0 is reported too.
  int64_t reported = -1;  // hundredths
};

// Copies what is left, at most size bytes, and returns 0 at the end. With a document of 1000 bytes
// read 4 at a time, the first read reports (hundredth 0), the second does not (8 bytes, still 0),
// and the third does (12 bytes, hundredth 1). Going back and reading the same bytes again reports
// nothing, since furthest does not move.
int64_t ReadBytes(void *context, void *buffer, size_t size) {
  Reading &r = *static_cast<Reading *>(context);
  const int64_t total = static_cast<int64_t>(r.document->size);
  const int64_t count =
      r.at >= total ? 0 : std::min<int64_t>(static_cast<int64_t>(size), total - r.at);
  std::memcpy(buffer, r.document->bytes + r.at, static_cast<size_t>(count));
  r.at += count;
  if (r.at > r.furthest) {
    r.furthest = r.at;
    const int64_t hundredths = total > 0 ? r.furthest * 100 / total : 100;
    if (hundredths != r.reported) {
      r.reported = hundredths;
      wmw_js_progress(static_cast<double>(r.furthest), static_cast<double>(total));
    }
  }
  return count;
}

// Positions count from the start or the end only: in a document of 500 bytes, -20 from the end is
// 480. Any other whence becomes -1 and is refused like a position before the start, leaving the
// old position in place.
int32_t SeekBytes(void *context, int64_t offset, int32_t whence) {
  Reading &r = *static_cast<Reading *>(context);
  const int64_t target = whence == WM_HOSTFILE_SEEK_END
                             ? static_cast<int64_t>(r.document->size) + offset
                         : whence == WM_HOSTFILE_SEEK_SET ? offset
                                                          : -1;
  if (target < 0) return -1;
  r.at = target;
  return 0;
}

int64_t TellBytes(void *context) { return static_cast<Reading *>(context)->at; }

// A file over the document's bytes, reading with progress; null with the
// document's message set when there is none.
wmh_file *OpenReading(Document &document, Reading &reading) {
  wmh_stream stream{};
  // The callbacks reach the position through this pointer, so reading must stay where it is for as
  // long as the file is in use.
  stream.context = &reading;
  stream.read = ReadBytes;
  stream.seek = SeekBytes;
  stream.tell = TellBytes;
  wmh_file *file = nullptr;
  wmh_error error{};
  if (wmh_file_from_stream(&stream, &file, &error) != WMH_OK) {
    document.message = error.message;
    return nullptr;
  }
  return file;
}

// Keeps the library's message for wmw_message and maps its status to the page's codes; a status
// without a code of its own becomes WMW_FAILED.
int32_t Failed(Document &document, int status, const wmh_error &error) {
  document.message = error.message;
  switch (status) {
    case WMH_ERR_NOT_A_DOCUMENT: return WMW_NOT_A_DOCUMENT;
    case WMH_ERR_NO_MEMORY: return WMW_NO_MEMORY;
    case WMH_ERR_UNSUPPORTED: return WMW_UNSUPPORTED;
    default: return WMW_FAILED;
  }
}

// Passes the address of the piece, not a copy, so the page has to take the bytes during the call.
// The result is 0 whatever the page does with them.
int32_t WriteOutput(void *, const char *bytes, size_t size) {
  wmw_js_output(AddressOf(bytes), static_cast<uint32_t>(size));
  return 0;
}

// The reading lives in here, beside the file that uses it, because both must last from one
// wmw_paragraphs_next call to the next. The reader is freed before the file it reads from.
struct Paragraphs {
  Document *document;
  Reading reading;
  wmh_file *file = nullptr;
  wmh_reader *reader = nullptr;
  ~Paragraphs() {
    wmh_reader_free(reader);
    wmh_file_free(file);
  }
};

const char *OrNull(uint32_t address) { return address != 0 ? At<const char>(address) : nullptr; }

}  // namespace

extern "C" {

// malloc(0) may return null, so one byte is asked for instead; 0 then means only that there is no
// memory.
EMSCRIPTEN_KEEPALIVE uint32_t wmw_alloc(uint32_t size) {
  return AddressOf(std::malloc(size > 0 ? size : 1));
}
EMSCRIPTEN_KEEPALIVE void wmw_free(uint32_t address) { std::free(At<void>(address)); }

// The bytes belong to this call from the start: they are freed even when no document can be made.
// If the module cannot be wrapped the page still gets a handle, so that wmw_message can tell why;
// the calls that need the module then return their failure value.
EMSCRIPTEN_KEEPALIVE uint32_t wmw_open(uint32_t address, uint32_t size) {
  auto *document = new (std::nothrow) Document;
  if (document == nullptr) {
    std::free(At<void>(address));
    return 0;
  }
  document->bytes = At<uint8_t>(address);
  document->size = size;
  wmh_error error{};
  if (wmweb::WrapLinkedModule(&document->module, &error) != WMH_OK) {
    document->message = error.message;
  }
  return AddressOf(document);
}

EMSCRIPTEN_KEEPALIVE void wmw_close(uint32_t document) { delete At<Document>(document); }

EMSCRIPTEN_KEEPALIVE int32_t wmw_identify(uint32_t handle, uint32_t out) {
  Document &document = *At<Document>(handle);
  if (document.module == nullptr) return WMW_FAILED;
  // Read with progress; the verdict reads the stream again to survey its records.
  Reading reading{&document};
  wmh_file *file = OpenReading(document, reading);
  if (file == nullptr) return WMW_FAILED;
  wmh_verdict verdict{};
  verdict.struct_size = sizeof verdict;
  wmh_error error{};
  const int status = wmh_examine(document.module, file, WMH_POLICY_ONE_CHUNK, &verdict, &error);
  // Freed before the status is looked at, so that failure and success both release it.
  wmh_file_free(file);
  if (status != WMH_OK) return Failed(document, status, error);
  int32_t *fields = At<int32_t>(out);
  fields[0] = verdict.kind;
  fields[1] = static_cast<int32_t>(verdict.paragraphs);
  fields[2] = static_cast<int32_t>(verdict.page_breaks);
  fields[3] = verdict.open_result;
  document.verdictWord = verdict.word;
  if (verdict.kind == WMH_VERDICT_NOT_A_DOCUMENT) {
    document.message = verdict.text;
  } else if (verdict.kind == WMH_VERDICT_DAMAGED) {
    // A document that was cut off is explained by the verdict's text, other damage by its detail.
    // Verdicts other than these and "not a document" leave the message as it was.
    const bool cutOff = verdict.reason == WMH_REASON_ENDS_INSIDE_RECORD;
    document.message = cutOff ? verdict.text : verdict.detail;
  }
  return WMW_OK;
}

EMSCRIPTEN_KEEPALIVE int32_t wmw_convert(uint32_t handle, int32_t format, int32_t expand_tabs,
                                         uint32_t charset, uint32_t title) {
  Document &document = *At<Document>(handle);
  if (document.module == nullptr) return WMW_FAILED;
  Reading reading{&document};
  wmh_file *file = OpenReading(document, reading);
  if (file == nullptr) return WMW_FAILED;
  wmh_convert_options options{};
  // The page's number goes to the library unchanged, so the WMW_ format values must agree with the
  // library's own.
  options.format = format;
  options.expand_tabs = expand_tabs;
  options.charset = OrNull(charset);
  options.title = OrNull(title);
  wmh_error error{};
  const int status =
      wmh_convert(document.module, file, &options, WriteOutput, nullptr, nullptr, &error);
  wmh_file_free(file);
  if (status != WMH_OK) return Failed(document, status, error);
  return WMW_OK;
}

EMSCRIPTEN_KEEPALIVE uint32_t wmw_paragraphs_open(uint32_t handle, uint32_t charset) {
  Document &document = *At<Document>(handle);
  if (document.module == nullptr) return 0;
  auto *paragraphs = new (std::nothrow) Paragraphs{&document, Reading{&document}};
  if (paragraphs == nullptr) {
    document.message = "out of memory";
    return 0;
  }
  // Opened on the member, not on a local Reading, because the file goes on reading after this
  // function returns.
  paragraphs->file = OpenReading(document, paragraphs->reading);
  wmh_reader_options options{};
  options.charset = OrNull(charset);
  wmh_error error{};
  if (paragraphs->file == nullptr || wmh_reader_open(document.module, paragraphs->file, &options,
                                                     &paragraphs->reader, &error) != WMH_OK) {
    // Without a file, OpenReading has already set the message and error is still empty, so copying
    // it would wipe out the reason.
    if (paragraphs->file != nullptr) document.message = error.message;
    delete paragraphs;
    return 0;
  }
  return AddressOf(paragraphs);
}

// Text, runs and tab stops are passed as addresses, not copied, so the page must read them before
// it asks for the next paragraph. A failure leaves its message on the document, not on the reader.
EMSCRIPTEN_KEEPALIVE int32_t wmw_paragraphs_next(uint32_t handle, uint32_t out) {
  Paragraphs &p = *At<Paragraphs>(handle);
  wmh_paragraph paragraph{};
  wmh_error error{};
  const int status = wmh_reader_next_paragraph(p.reader, &paragraph, &error);
  if (status == WMH_END) return 1;
  if (status != WMH_OK) return Failed(*p.document, status, error);
  WmwParagraph &o = *At<WmwParagraph>(out);
  o.index = static_cast<uint32_t>(paragraph.index);
  o.text = AddressOf(paragraph.text);
  o.text_size = static_cast<uint32_t>(paragraph.text_size);
  o.runs = AddressOf(paragraph.runs);
  o.run_count = static_cast<uint32_t>(paragraph.run_count);
  o.tab_stops = AddressOf(paragraph.tab_stops);
  o.tab_stop_count = static_cast<uint32_t>(paragraph.tab_stop_count);
  o.indent = paragraph.indent;
  o.spacing = paragraph.spacing;
  o.page_break = paragraph.page_break;
  return WMW_OK;
}

EMSCRIPTEN_KEEPALIVE void wmw_paragraphs_close(uint32_t handle) { delete At<Paragraphs>(handle); }

// The address points into the string itself, so it holds only until the message changes or the
// document is closed.
EMSCRIPTEN_KEEPALIVE uint32_t wmw_message(uint32_t handle) {
  return AddressOf(At<Document>(handle)->message.c_str());
}

EMSCRIPTEN_KEEPALIVE uint32_t wmw_verdict_word(uint32_t handle) {
  return AddressOf(At<Document>(handle)->verdictWord.c_str());
}

// Built on the first call and kept in a static string, so the address stays good for later calls.
EMSCRIPTEN_KEEPALIVE uint32_t wmw_versions(void) {
  static const std::string text = [] {
    wmh_module *module = nullptr;
    std::string versions = "module ";
    versions += wmweb::WrapLinkedModule(&module, nullptr) == WMH_OK
                    ? wmh_module_version_text(module)
                    : "(could not be wrapped)";
    // The version text has already been copied into versions, so the module is no longer needed.
    wmh_module_free(module);
    return versions + "; host library " + wmh_version();
  }();
  return AddressOf(text.c_str());
}

}  // extern "C"
