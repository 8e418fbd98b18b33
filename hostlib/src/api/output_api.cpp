// The C interface of the output writer and of the name escaping.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "api/output_handle.h"
#include "api/support.h"
#include "output/output_file.h"
#include "output/temporary_name.h"
#include "output/terminal_name.h"
#include "wordmarc_host.h"

namespace {

using namespace wmhapi;

using wmhost::CIdOf;
using wmhost::IdOf;

}  // namespace

int wmh_output_open(const char *path, const wmh_output_options *options, wmh_output **output,
                    wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (path == nullptr || output == nullptr)
      return Report(error, WMH_ERR_ARGUMENT, "no path or no place for the output");
    *output = nullptr;
    // Null options are allowed: SizedIn then leaves given all zero, which means no flags, no
    // protected files and the writer's own default mode.
    wmh_output_options given;
    const wmhost::Status sized = SizedIn(options, given, "output options");
    if (!sized.ok()) return Report(error, sized);
    if (given.protect == nullptr && given.protect_count != 0)
      return Report(error, WMH_ERR_ARGUMENT, "a count of protected files without the files");
    wmhost::OutputOptions settings;
    settings.noFinalLink = (given.flags & WMH_OUTPUT_NO_FINAL_LINK) != 0;
    settings.makeFolders = (given.flags & WMH_OUTPUT_MAKE_FOLDERS) != 0;
    settings.sweep = (given.flags & WMH_OUTPUT_SWEEP) != 0;
    // Zero stands for "not set", so a mode of 0 cannot be asked for. The mask keeps the
    // permission, set-id and sticky bits and drops the file type: 0100644 becomes 0644.
    if (given.new_mode != 0) settings.newMode = given.new_mode & 07777;
    if (given.below != nullptr) settings.below = given.below;
    for (size_t i = 0; i < given.protect_count; ++i)
      settings.protect.push_back(IdOf(given.protect[i]));
    // The handle stays owned here until release() hands it over, so a failed Open or an exception
    // frees it and the caller's *output remains null.
    auto made = std::make_unique<wmh_output>();
    const wmhost::Status status = wmhost::OutputFile::Open(path, settings, made->file);
    if (!status.ok())
      return Report(error, status.code(), std::string(path) + ": " + status.message());
    *output = made.release();
    return WMH_OK;
  });
}

// Null bytes are accepted when size is 0, so an empty write needs no buffer.
int wmh_output_write(wmh_output *output, const void *bytes, size_t size, wmh_error *error) {
  if (output == nullptr || (bytes == nullptr && size != 0))
    return Report(error, WMH_ERR_ARGUMENT, "no output or no bytes");
  return Guarded(error, [&]() -> int {
    return Report(error, output->file->Write({static_cast<const char *>(bytes), size}));
  });
}

int wmh_output_protect(wmh_output *output, const wmh_file_id *files, size_t count,
                       wmh_error *error) {
  if (output == nullptr || (files == nullptr && count != 0))
    return Report(error, WMH_ERR_ARGUMENT, "no output or no files");
  return Guarded(error, [&]() -> int {
    for (size_t i = 0; i < count; ++i) output->file->Protect(IdOf(files[i]));
    return WMH_OK;
  });
}

// The handle outlives the commit, whether it succeeds or not; wmh_output_free still has to release
// it.
int wmh_output_commit(wmh_output *output, wmh_error *error) {
  if (output == nullptr) return Report(error, WMH_ERR_ARGUMENT, "no output");
  return Guarded(error, [&]() -> int { return Report(error, output->file->Commit()); });
}

void wmh_output_abort(wmh_output *output) {
  if (output != nullptr) output->file->Abort();
}

// The caller sets info->struct_size beforehand. Zero means the whole struct, a smaller size cuts
// what is written, and a nonzero size too small to hold the field itself gets nothing.
void wmh_output_info_of(const wmh_output *output, wmh_output_info *info) {
  if (output == nullptr || info == nullptr) return;
  const wmhost::OutputFile &file = *output->file;
  wmh_output_info filled{};
  switch (file.kind()) {
    case wmhost::OutputFile::Kind::kStandardOutput: filled.kind = WMH_OUTPUT_STANDARD; break;
    case wmhost::OutputFile::Kind::kReplace: filled.kind = WMH_OUTPUT_REPLACE; break;
    case wmhost::OutputFile::Kind::kRewriteInPlace: filled.kind = WMH_OUTPUT_REWRITE; break;
    case wmhost::OutputFile::Kind::kDirect: filled.kind = WMH_OUTPUT_DIRECT; break;
  }
  filled.existed = file.existed() ? 1 : 0;
  filled.existing = CIdOf(file.existing());
  filled.folder = CIdOf(file.folder());
  filled.folder_fd = file.folderFd();
  // Both names go out as bare pointers, not copies: the caller must not free them, and should copy
  // what it needs before the handle is freed.
  filled.name = file.name().c_str();
  filled.temporary = file.temporaryName().c_str();
  SizedOut(info, filled);
}

void wmh_output_free(wmh_output *output) { delete output; }

// The result speaks only of reaching the folder: once ResolveFolder succeeds the answer is WMH_OK,
// whatever the sweep itself meets.
int wmh_output_sweep(const char *folder, wmh_error *error) {
  if (folder == nullptr) return Report(error, WMH_ERR_ARGUMENT, "no folder");
  return Guarded(error, [&]() -> int {
    wmhost::UniqueFd opened;
    const wmhost::Status status = wmhost::ResolveFolder(folder, {}, opened);
    if (!status.ok())
      return Report(error, status.code(), std::string(folder) + ": " + status.message());
    wmhost::SweepStaleTemporaries(opened.get());
    return WMH_OK;
  });
}

// Returns the full escaped length, without the terminator, even when the text is cut. An escaped
// name of 25 bytes and a buffer of 10 give 9 bytes, a NUL and the result 25, so a result of
// buffer_size or more means it did not fit. A null buffer just measures.
size_t wmh_escape_name(const char *name, size_t size, char *buffer, size_t buffer_size) {
  if (name == nullptr) size = 0;
  std::string escaped;
  try {
    escaped = wmhost::EscapeForTerminal({name == nullptr ? "" : name, size});
  } catch (const std::bad_alloc &) {
    // There is no wmh_error to report into, so running out of memory yields an empty name and the
    // result 0 rather than an exception crossing into C.
    escaped.clear();
  }
  if (buffer != nullptr && buffer_size != 0) {
    const size_t n = std::min(escaped.size(), buffer_size - 1);
    std::memcpy(buffer, escaped.data(), n);
    buffer[n] = '\0';
  }
  return escaped.size();
}
