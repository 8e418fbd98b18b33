/*
 * Feeds the host library's converter for fuzzing: raw input is split into a character set, a title
 * and remaining bytes, and a document in memory is converted with the linked module. Setup errors
 * go to Fail, while a failed conversion is returned with its message.
 */
#include "convert_fuzz.h"

#include "charset/charset.h"
#include "fuzz_host.h"

namespace wmfuzz {

wmh_module *LinkedModuleHandle() {
  // Wrapped on the first call, then shared by all later conversions.
  static wmh_module *const module = [] {
    wmh_module *m = nullptr;
    wmh_error error{};
    const wmh_static_module entries = LinkedModuleEntries();
    if (wmh_module_wrap(&entries, &m, &error) != WMH_OK) Fail(error.message);
    return m;
  }();
  return module;
}

const char *CharsetAt(uint8_t charsetIndex) {
  size_t count = 0;
  while (wmh_charset_name(count) != nullptr) ++count;
  return wmh_charset_name(charsetIndex % count);
}

ConverterInput ReadConverterInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  ConverterInput c;
  c.charset = CharsetAt(in.Byte());
  size_t titleSize = 0;
  const uint8_t *title = in.Take(in.Byte(), &titleSize);
  // Each byte is taken as a code point, so byte 233 becomes two UTF-8 bytes.
  for (size_t i = 0; i < titleSize; ++i) wmhost::AppendUtf8(c.title, title[i]);
  c.rest = in.Rest(&c.restSize);
  return c;
}

Converted ConvertDocument(const uint8_t *doc, size_t size, const wmh_convert_options &options) {
  Converted c;
  wmh_file *file = nullptr;
  wmh_error error{};
  if (wmh_file_from_memory(doc, size, 0, &file, &error) != WMH_OK) Fail(error.message);
  wmh_buffer output{};
  c.status = wmh_convert_to_buffer(LinkedModuleHandle(), file, &options, &output, nullptr, &error);
  if (output.data != nullptr) c.output.assign(output.data, output.size);
  if (c.status != WMH_OK) c.message = error.message;
  wmh_buffer_free(&output);
  wmh_file_free(file);
  return c;
}

}  // namespace wmfuzz
