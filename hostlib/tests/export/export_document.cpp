// Exports a document through the real module, as the program will:
//   export_document odt|docx DOCUMENT OUTPUT
// For the checks that open the result in other programs.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "charset.h"
#include "docx_exporter.h"
#include "export_test_support.h"
#include "file.h"
#include "module.h"
#include "odt_exporter.h"
#include "session.h"

namespace {

class FileOutput : public wmhost::ByteOutput {
 public:
  // A path that cannot be opened is not reported here. The stream is then in a failed state and
  // the first Write returns false.
  explicit FileOutput(const std::string &path) : out_(path, std::ios::binary) {}
  bool Write(const char *bytes, size_t count) override {
    out_.write(bytes, static_cast<std::streamsize>(count));
    return static_cast<bool>(out_);
  }

 private:
  std::ofstream out_;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: export_document odt|docx DOCUMENT OUTPUT\n");
    return 2;
  }
  const std::string format = argv[1], path = argv[2];
  std::unique_ptr<wmhost::Module> module;
  wmhost::Status status = wmhost::Module::Load(WORDMARC_MODULE_PATH, module);
  std::unique_ptr<wmhost::File> file;
  // Runs only after a successful load, so status keeps the first failure and its message.
  if (status.ok()) status = wmhost::OpenPath(path, file);
  if (!status.ok()) {
    std::fprintf(stderr, "export_document: %s\n", status.message().c_str());
    return 2;
  }
  wmhost::ExportOptions options;
  options.decode = [](uint32_t byte) { return wmhost::Charset::Latin1().Decode(byte); };
  // For "a/b.wm" this gives "b.wm". Without a slash find_last_of returns npos, and npos + 1 wraps
  // to 0, so the whole path is the title.
  options.title = path.substr(path.find_last_of('/') + 1);
  options.version = WORDMARC_TOOL_VERSION;
  // Declared before the exporter, which is given a reference to it, so that it is destroyed after
  // the exporter.
  FileOutput output(argv[3]);
  std::unique_ptr<wmhost::DocumentFlow> exporter;
  if (format == "odt") exporter = std::make_unique<wmhost::OdtExporter>(output, options);
  if (format == "docx") exporter = std::make_unique<wmhost::DocxExporter>(output, options);
  if (!exporter) {
    std::fprintf(stderr, "export_document: unknown format %s\n", format.c_str());
    return 2;
  }
  wmhost::Session session(*module, *file, *exporter, {});
  status = session.Run();
  // A run can end well while the exporter has failed, so both are asked; the session's message
  // goes first.
  if (!status.ok() || exporter->failed()) {
    std::fprintf(stderr, "export_document: %s\n",
                 !status.ok() ? status.message().c_str() : exporter->failure().c_str());
    return 2;
  }
  return 0;
}
