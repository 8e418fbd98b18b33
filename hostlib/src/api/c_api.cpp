// The C interface: thin handles over the C++ core, every failure turned into
// a result code and a message in the caller's wmh_error.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <type_traits>

#include "api/handles.h"
#include "api/output_handle.h"
#include "api/support.h"
#include "batch/plan.h"
#include "common/event.h"
#include "common/output_buffer.h"
#include "convert/balance.h"
#include "convert/convert.h"
#include "convert/html_sink.h"
#include "driver/session.h"
#include "file/file.h"
#include "module/module.h"
#include "pull/reader.h"
#include "verdict/verdict.h"
#include "wordmarc_host.h"

// The header's own names for the module's numbers and its copy of the saved
// state must stay those of the module's header.
#define WMH_SAME_AS_MODULE(ours, module) static_assert(int{ours} == int{module}, #ours);
// A number that drifts from the module's header stops the build here instead of reaching callers
// as a wrong event or property. The braces in int{...} also refuse a constant that does not fit an
// int.
WMH_SAME_AS_MODULE(WMH_SO_EMIT_CHAR, SO_EMIT_CHAR)
WMH_SAME_AS_MODULE(WMH_SO_EMIT_SPECIAL, SO_EMIT_SPECIAL)
WMH_SAME_AS_MODULE(WMH_SO_EMIT_TAB_STOP, SO_EMIT_TAB_STOP)
WMH_SAME_AS_MODULE(WMH_SO_EMIT_BREAK, SO_EMIT_BREAK)
WMH_SAME_AS_MODULE(WMH_SO_DECLARE_SECTION, SO_DECLARE_SECTION)
WMH_SAME_AS_MODULE(WMH_SO_REPORT_FAILURE, SO_REPORT_FAILURE)
WMH_SAME_AS_MODULE(WMH_SO_SET_SPACING, SO_SET_SPACING)
WMH_SAME_AS_MODULE(WMH_SO_SET_PROPERTY, SO_SET_PROPERTY)
WMH_SAME_AS_MODULE(WMH_SPECIAL_TAB, SO_SPECIAL_TAB)
WMH_SAME_AS_MODULE(WMH_SPECIAL_BYTE7, SO_SPECIAL_BYTE7)
WMH_SAME_AS_MODULE(WMH_SPECIAL_ESCAPE3, SO_SPECIAL_ESCAPE3)
WMH_SAME_AS_MODULE(WMH_SPECIAL_BYTE6, SO_SPECIAL_BYTE6)
WMH_SAME_AS_MODULE(WMH_SPECIAL_BYTE5, SO_SPECIAL_BYTE5)
WMH_SAME_AS_MODULE(WMH_SO_BREAK_PARAGRAPH, SO_BREAK_PARAGRAPH)
WMH_SAME_AS_MODULE(WMH_SO_BREAK_END_OF_DOCUMENT, SO_BREAK_END_OF_DOCUMENT)
WMH_SAME_AS_MODULE(WMH_ANSWER_GO_ON, SO_BREAK_GO_ON)
WMH_SAME_AS_MODULE(WMH_ANSWER_STOP, SO_BREAK_STOP)
WMH_SAME_AS_MODULE(WMH_TAB_PLAIN, SO_TAB_PLAIN)
WMH_SAME_AS_MODULE(WMH_TAB_ALIGNED, SO_TAB_ALIGNED)
WMH_SAME_AS_MODULE(WMH_TAB_LEADER, SO_TAB_LEADER)
WMH_SAME_AS_MODULE(WMH_SPACING_TWIPS, SO_SPACING_TWIPS)
WMH_SAME_AS_MODULE(WMH_PROPERTY_ATTRIBUTE, SO_PROPERTY_ATTRIBUTE)
WMH_SAME_AS_MODULE(WMH_PROPERTY_REGION, SO_PROPERTY_REGION)
WMH_SAME_AS_MODULE(WMH_PROPERTY_INDENT, SO_PROPERTY_INDENT)
WMH_SAME_AS_MODULE(WMH_PROPERTY_TAB_SET_BEGIN, SO_PROPERTY_TAB_SET_BEGIN)
WMH_SAME_AS_MODULE(WMH_PROPERTY_TAB_SET_END, SO_PROPERTY_TAB_SET_END)
WMH_SAME_AS_MODULE(WMH_ATTRIBUTE_CLOSE, SO_ATTRIBUTE_CLOSE)
WMH_SAME_AS_MODULE(WMH_ATTRIBUTE_OPEN, SO_ATTRIBUTE_OPEN)
WMH_SAME_AS_MODULE(WMH_REGION_END, SO_REGION_END)
WMH_SAME_AS_MODULE(WMH_REGION_BEGIN, SO_REGION_BEGIN)
WMH_SAME_AS_MODULE(WMH_ATTRIBUTE_BOLD, SO_ATTRIBUTE_BOLD)
WMH_SAME_AS_MODULE(WMH_ATTRIBUTE_UNDERLINE, SO_ATTRIBUTE_UNDERLINE)
WMH_SAME_AS_MODULE(WMH_ATTRIBUTE_ITALIC, SO_ATTRIBUTE_ITALIC)
WMH_SAME_AS_MODULE(WMH_ATTRIBUTE_RAISED, SO_ATTRIBUTE_RAISED)
WMH_SAME_AS_MODULE(WMH_ATTRIBUTE_LOWERED, SO_ATTRIBUTE_LOWERED)
WMH_SAME_AS_MODULE(WMH_ATTRIBUTE_OUTLINED, SO_ATTRIBUTE_OUTLINED)
#undef WMH_SAME_AS_MODULE
static_assert(sizeof(wmh_saved_state) == sizeof(WmSavedState));
// The size check above cannot notice two fields of equal size that changed places, so the offset
// of each field is compared as well. A field added to the saved state needs its own line in the
// list below.
#define WMH_SAME_FIELD(field) \
  static_assert(offsetof(wmh_saved_state, field) == offsetof(WmSavedState, field), #field);
WMH_SAME_FIELD(formatPos)
WMH_SAME_FIELD(tabTablePos)
WMH_SAME_FIELD(attr2Open)
WMH_SAME_FIELD(attr4Open)
WMH_SAME_FIELD(attr11Open)
WMH_SAME_FIELD(attr10Open)
WMH_SAME_FIELD(attr3Open)
WMH_SAME_FIELD(pad0)
WMH_SAME_FIELD(tabCount)
WMH_SAME_FIELD(pageBreakArmed)
WMH_SAME_FIELD(spacingHalfLines)
WMH_SAME_FIELD(leftMargin)
WMH_SAME_FIELD(rightMargin)
WMH_SAME_FIELD(indentTwips)
WMH_SAME_FIELD(alignChars)
WMH_SAME_FIELD(decimalTabBits)
WMH_SAME_FIELD(reserved)
#undef WMH_SAME_FIELD

struct wmh_batch {
  // wmh_batch_entry_at hands out pointers into the strings held here, so the vector must stay
  // unchanged from the end of planning until wmh_batch_free.
  std::vector<wmhost::PlannedFile> files;
  std::vector<wmhost::FileId> inputs;  // the regular files among them
  // The same identities as in inputs, in the form OpenReport takes. The vector stays beside it
  // because wmh_batch_inputs copies identities out by index.
  std::shared_ptr<const wmhost::FileIdSet> inputSet;
};

// The folders swept of stale temporaries, once each, for any thread.
class SweptFolders : public wmhost::OutputOpener {
 public:
  // Decides the sweep option itself, whatever the caller's options say: the first file opened in a
  // folder gets sweep set and later ones there do not. Opening out/a.txt and then out/b.txt sweeps
  // out once, with the first call.
  wmhost::Status Open(const std::string &path, const wmhost::OutputOptions &options,
                      std::unique_ptr<wmhost::OutputFile> &file) override {
    wmhost::OutputOptions mine = options;
    // With a base folder in options.below the path is relative to it: below "out" and path
    // "sub/a.txt" give the key "out/sub". The key is compared as plain text, so two spellings of
    // one folder count as two folders.
    const std::string folder = FolderOf(options.below.empty() ? path : options.below + "/" + path);
    {
      // The lock covers just the set and is released before the file is opened, so threads do not
      // wait for each other's file work. insert reports true for a new key only, and the folder
      // stays recorded even if the opening then fails.
      const std::lock_guard<std::mutex> lock(mutex_);
      mine.sweep = swept_.insert(folder).second;
    }
    return wmhost::OutputFile::Open(path, mine, file);
  }

 private:
  static std::string FolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    // A bare file name lies in the current folder, which gets the key "." so that such files share
    // one entry.
    return slash == std::string::npos ? "." : path.substr(0, slash);
  }
  std::mutex mutex_;
  std::set<std::string> swept_;
};

// The opener pointer inside writing refers to the object that sweeper owns. Both live in one
// handle so that the pointer stays good for as long as the handle does; without the sweep flag
// sweeper is empty and the opener keeps its default.
struct wmh_batch_writing {
  wmhost::BatchWriting writing;
  std::unique_ptr<SweptFolders> sweeper;
};

namespace {

using wmhost::Status;
using namespace wmhapi;

// File errors and refusals name the file.
Status Named(const wmhost::File &file, Status status) {
  // Just these two codes concern the file itself. Other results, success and the end of the
  // document among them, pass through with their message unchanged.
  if (status.code() == WMH_ERR_FILE || status.code() == WMH_ERR_NOT_A_DOCUMENT) {
    return {status.code(), file.name() + ": " + status.message()};
  }
  return status;
}

// Output gathered in one malloc block that grows in place (realloc moves the
// pages of a large block rather than copying them) and is handed over whole,
// NUL-terminated.
class MallocOutput : public wmhost::ByteOutput {
 public:
  // Frees what was never released, such as the partial output left when a conversion throws. After
  // Release the pointer is null and this does nothing.
  ~MallocOutput() override { std::free(data_); }
  bool Write(const char *bytes, size_t count) override {
    // The extra byte is reserved on each write so that Release can add the terminating NUL without
    // allocating, and so without a way to fail.
    if (size_ + count + 1 > capacity_) {
      // Capacity at least doubles, starting from 65536, which keeps the number of reallocations
      // small. A first write of 10 bytes allocates 65536; a following one of 70000 needs 70011 and
      // gets 131072, twice the old capacity.
      const size_t wanted = std::max({size_ + count + 1, 2 * capacity_, size_t{1} << 16});
      char *grown = static_cast<char *>(std::realloc(data_, wanted));
      // realloc leaves the old block alone when it fails, and data_ still points to it, so the
      // destructor can free it after the throw. Assigning the result straight to data_ would lose
      // that block.
      if (grown == nullptr) throw std::bad_alloc();
      data_ = grown;
      capacity_ = wanted;
    }
    std::memcpy(data_ + size_, bytes, count);
    size_ += count;
    return true;
  }
  size_t size() const { return size_; }
  // Needs at least one earlier Write, since before that there is no block to put the NUL into;
  // wmh_convert_to_buffer checks size() first. Ownership passes to the caller, who must release
  // the block with free, and the object is empty again.
  char *Release() {
    data_[size_] = '\0';
    char *taken = data_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return taken;
  }

 private:
  char *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A null name means latin1. Failure shows as a null result with status filled in; on success
// status is left as it was, so callers test the pointer and not the status.
const wmhost::Charset *CharsetNamed(const char *name, Status &status) {
  const char *wanted = name != nullptr ? name : "latin1";
  const wmhost::Charset *set = wmhost::Charset::Named(wanted);
  if (set == nullptr)
    status = {WMH_ERR_ARGUMENT, std::string("unknown character set '") + wanted + "'"};
  return set;
}

// Relies on the policies being numbered without gaps from WMH_POLICY_DEFAULT to
// WMH_POLICY_SCRIPTED. Callers that have no answer callback to offer must rule out the scripted
// policy themselves.
bool ValidPolicy(int32_t policy) {
  return policy >= WMH_POLICY_DEFAULT && policy <= WMH_POLICY_SCRIPTED;
}

// Wraps a finished core object in the handle the C caller sees. The handle type picks the member
// at compile time: wmh_module has module, any other type used here must have file. If the handle
// cannot be allocated, core is destroyed on return and *out keeps the null its caller has already
// stored.
template <typename Object, typename Core>
int Hand(std::unique_ptr<Core> core, Object **out, wmh_error *error) {
  Object *object = new (std::nothrow) Object;
  if (object == nullptr) return Report(error, WMH_ERR_NO_MEMORY, "out of memory");
  if constexpr (std::is_same_v<Object, wmh_module>) {
    object->module = std::move(core);
  } else {
    object->file = std::move(core);
  }
  *out = object;
  return WMH_OK;
}

// Passes output to the caller's function, whose 0 means go on and anything else failure, the
// reverse of the bool returned here. With no function the bytes are dropped and the write counts
// as done, so a conversion can be run for its counts alone.
class CallbackOutput : public wmhost::ByteOutput {
 public:
  CallbackOutput(wmh_write_fn write, void *context) : write_(write), context_(context) {}
  bool Write(const char *bytes, size_t count) override {
    return write_ == nullptr || write_(context_, bytes, count) == 0;
  }

 private:
  wmh_write_fn write_;
  void *context_;
};

// Hands each call to the caller's function as an event.
class CallbackSink : public wmhost::EventRecordSink {
 public:
  // The session is taken as a reference to a pointer because the sink has to exist before the
  // session that is built on it. wmh_run sets the pointer once the session stands, and the sink
  // sees the change through the reference.
  CallbackSink(wmh_event_fn fn, void *context, const wmhost::Session *&session, bool positions)
      : fn_(fn), context_(context), session_(session), positions_(positions) {}
  // Stays true once the callback has asked to stop. wmh_run also reads it afterwards to tell this
  // kind of stop from others.
  bool Failed() const override { return stopped_; }

 private:
  void Event(const wmh_event &event) override {
    // After a stop, events that still arrive are swallowed, so the caller's function is not called
    // again once it has returned non-zero.
    if (fn_ == nullptr || stopped_) return;
    // The event arrives const and its position may have to be set, so the callback is given a
    // copy. That copy lives only for the duration of the call, and a callback that wants to keep
    // the event must copy it.
    wmh_event e = event;
    const bool call = e.routine != WMH_CALL_STREAM_OPEN && e.routine != WMH_CALL_STREAM_READ;
    // Stream open and read events keep the position they came with; the others are stamped with
    // the session's current one. The null test covers events sent before wmh_run has set the
    // pointer.
    if (positions_ && call && session_ != nullptr) e.position = session_->Tell();
    stopped_ = fn_(context_, &e) != 0;
  }
  wmh_event_fn fn_;
  void *context_;
  const wmhost::Session *&session_;
  bool positions_;
  bool stopped_ = false;
};

// Null options leave out at its defaults. On an error out may be partly filled, so callers must
// return without using it, as they all do here.
Status ConvertOptionsFrom(const wmh_convert_options *given, wmhost::ConvertOptions &out) {
  if (given == nullptr) return Status::Ok();
  wmh_convert_options known;
  Status status = SizedIn(given, known, "wmh_convert_options");
  if (!status.ok()) return status;
  const wmh_convert_options *options = &known;
  // A format of 0 stands for text, so a caller who sets nothing but the struct size gets a text
  // conversion.
  out.format = options->format == 0 ? WMH_FORMAT_TEXT : options->format;
  out.expandTabs = options->expand_tabs != 0;
  out.charset = CharsetNamed(options->charset, status);
  if (out.charset == nullptr) return status;
  if (options->title != nullptr) out.title = options->title;
  // The scripted policy is refused although ValidPolicy accepts it: it needs an answer callback,
  // and these options are read without one.
  if (!ValidPolicy(options->policy) || options->policy == WMH_POLICY_SCRIPTED) {
    return {WMH_ERR_ARGUMENT,
            "a conversion takes the policies one chunk, stop raw and as one chunk"};
  }
  // The default is settled here as one chunk, so the conversion code is given a concrete policy
  // and not WMH_POLICY_DEFAULT, unless the options pointer was null.
  out.policy = options->policy == WMH_POLICY_DEFAULT ? WMH_POLICY_ONE_CHUNK : options->policy;
  out.balance = (options->flags & WMH_RUN_BALANCE) != 0;
  return Status::Ok();
}

// The size must be at least 1, since size - 1 would wrap around for 0; the callers pass the sizes
// of fixed arrays. Longer text is cut: "paragraph" into 8 bytes becomes "paragra" and a NUL.
void CopyText(char *to, size_t size, const std::string &text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

// Fills what of the caller's struct its struct_size says it has.
void FillVerdict(const wmhost::Verdict &verdict, const wmh_run_result &run, int64_t size,
                 wmh_verdict *out) {
  // The whole struct is built locally and then copied only as far as the caller's struct_size
  // reaches. A caller with a shorter struct thus gets its leading fields and no byte beyond them
  // is touched; a struct_size of 0 writes nothing.
  wmh_verdict full{};
  full.struct_size = out->struct_size;
  full.kind = verdict.kind;
  full.reason = verdict.reason;
  full.offset = verdict.offset;
  full.open_result = run.open_result;
  full.size = size;
  // Breaks of unknown kind are counted as paragraphs here, so 10 paragraphs and 2 unknown breaks
  // are reported as 12.
  full.paragraphs = run.paragraphs + run.unknown_breaks;
  full.page_breaks = run.page_breaks;
  CopyText(full.word, sizeof full.word, verdict.word());
  CopyText(full.detail, sizeof full.detail, verdict.detail);
  CopyText(full.text, sizeof full.text, verdict.text());
  std::memcpy(out, &full, std::min(out->struct_size, sizeof full));
}

// The old contents of the buffer are overwritten, not freed, so it must not hold data still owned.
// Empty text succeeds with a null pointer and size 0. Otherwise size leaves out the terminating
// NUL: "abc" takes 4 bytes and reports 3. The block comes from malloc because wmh_buffer_free uses
// free.
bool FillBuffer(const std::string &text, wmh_buffer &buffer) {
  buffer = {};
  if (text.empty()) return true;
  buffer.data = static_cast<char *>(std::malloc(text.size() + 1));
  if (buffer.data == nullptr) return false;
  std::memcpy(buffer.data, text.data(), text.size());
  buffer.data[text.size()] = '\0';
  buffer.size = text.size();
  return true;
}

// The fields of a render options struct the caller's struct_size covers, over the defaults.
Status RenderOptionsFrom(const wmh_render_options *options, int format,
                         wmhost::ConvertOptions &out) {
  // The format is set before the null test, since it comes from the function called and not from
  // the options, and must hold for a caller who passes none.
  out.format = format;
  if (options == nullptr) return Status::Ok();
  wmh_render_options given;
  const Status sized = SizedIn(options, given, "render options");
  if (!sized.ok()) return sized;
  out.paper = given.paper;
  Status status;
  out.charset = CharsetNamed(given.charset, status);
  if (out.charset == nullptr) return status;
  if (given.title != nullptr) out.title = given.title;
  // Zero means not given for the page and the width, and keeps the default of ConvertOptions. The
  // paper value above is taken over as it is, zero included.
  if (given.page != 0) out.page = given.page;
  if (given.width != 0) out.widthPixels = given.width;
  return Status::Ok();
}

// The shared body of the PDF and PNG calls, which differ in the format alone. No run counts are
// asked for, hence the null last argument to Convert, and a null write function discards the
// output.
int Render(wmh_module *module, wmh_file *file, const wmh_render_options *options, int format,
           wmh_write_fn write, void *context, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (module == nullptr || file == nullptr)
      return Report(error, WMH_ERR_ARGUMENT, "no module or no file");
    wmhost::ConvertOptions convert;
    Status status = RenderOptionsFrom(options, format, convert);
    if (!status.ok()) return Report(error, status);
    CallbackOutput out(write, context);
    status = wmhost::Convert(*module->module, *file->file, convert, out, nullptr);
    return Report(error, Named(*file->file, status));
  });
}

}  // namespace

extern "C" {

int wmh_render_available(void) { return wmhost::CanRender() ? 1 : 0; }

int wmh_render_pdf(wmh_module *module, wmh_file *file, const wmh_render_options *options,
                   wmh_write_fn write, void *context, wmh_error *error) {
  return Render(module, file, options, WMH_FORMAT_PDF, write, context, error);
}

int wmh_render_png(wmh_module *module, wmh_file *file, const wmh_render_options *options,
                   wmh_write_fn write, void *context, wmh_error *error) {
  return Render(module, file, options, WMH_FORMAT_PNG, write, context, error);
}

const char *wmh_version(void) { return WMH_VERSION; }

// The texts are string literals, so the caller must not free them and they stay valid for the life
// of the library. Numbers outside the list get a text too, never a null pointer.
const char *wmh_status_text(int status) {
  switch (status) {
    case WMH_OK: return "success";
    case WMH_END: return "the end of the document";
    case WMH_ERR_ARGUMENT: return "an invalid argument";
    case WMH_ERR_NO_MEMORY: return "out of memory";
    case WMH_ERR_MODULE: return "a module problem";
    case WMH_ERR_FILE: return "a file problem";
    case WMH_ERR_NOT_A_DOCUMENT: return "not a WordMARC document";
    case WMH_ERR_OUTPUT: return "the output could not be written";
    case WMH_ERR_STATE: return "a call out of order";
    case WMH_ERR_UNSUPPORTED: return "not supported by this build";
    case WMH_ERR_STOPPED: return "stopped by a callback";
  }
  return "an unknown result";
}

// ---- Module ----------------------------------------------------------------

int wmh_module_load(const char *path, wmh_module **module, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    // The place for the handle is checked first and then cleared, so a later failure leaves the
    // caller a null handle, which wmh_module_free accepts. The other calls that create a handle
    // follow the same order.
    if (module == nullptr) return Report(error, WMH_ERR_ARGUMENT, "no place for the module");
    *module = nullptr;
    std::unique_ptr<wmhost::Module> loaded;
    // A null path becomes an empty string, because building a std::string from a null pointer is
    // not allowed. Load therefore cannot tell the two apart.
    const Status status = wmhost::Module::Load(path != nullptr ? path : "", loaded);
    if (!status.ok()) return Report(error, status);
    return Hand(std::move(loaded), module, error);
  });
}

int wmh_module_wrap(const wmh_static_module *entries, wmh_module **module, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (entries == nullptr || module == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT, "no module entries or no place for the module");
    }
    *module = nullptr;
    std::unique_ptr<wmhost::Module> wrapped;
    const Status status = wmhost::Module::Wrap(*entries, wrapped);
    if (!status.ok()) return Report(error, status);
    return Hand(std::move(wrapped), module, error);
  });
}

void wmh_module_free(wmh_module *module) { delete module; }

const char *wmh_module_installed_path(void) { return wmhost::Module::InstalledPath(); }

const char *wmh_module_path(const wmh_module *module) {
  return module != nullptr ? module->module->path().c_str() : "";
}

const char *wmh_module_version_text(const wmh_module *module) {
  return module != nullptr ? module->module->VersionText().c_str() : "unknown";
}

// With either pointer null nothing is written. Otherwise the struct is cleared first, and the two
// names are copied within the sizes of their arrays.
void wmh_module_identity_of(const wmh_module *module, wmh_module_identity *identity) {
  if (module == nullptr || identity == nullptr) return;
  const wmhost::Module &m = *module->module;
  *identity = {};
  identity->module_id = m.ModuleId();
  identity->format_id = m.FormatId();
  CopyOut(m.FormatName(), identity->format_name, sizeof identity->format_name);
  CopyOut(m.BuildStamp(), identity->build_stamp, sizeof identity->build_stamp);
}

int wmh_module_set_buffer_kb(wmh_module *module, uint32_t kilobytes, wmh_error *error) {
  if (module == nullptr) return Report(error, WMH_ERR_ARGUMENT, "no module");
  return Report(error, module->module->SetBufferSizeKb(kilobytes));
}

// ---- Files -----------------------------------------------------------------------

int wmh_file_open(const char *path, wmh_file **file, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (path == nullptr || file == nullptr)
      return Report(error, WMH_ERR_ARGUMENT, "no path or no place for the file");
    *file = nullptr;
    std::unique_ptr<wmhost::File> opened;
    const Status status = wmhost::OpenPath(path, opened);
    // No File exists yet when opening fails, so Named cannot be used and the path is put before
    // the message by hand, here for any error code.
    if (!status.ok())
      return Report(error, status.code(), std::string(path) + ": " + status.message());
    return Hand(std::move(opened), file, error);
  });
}

// Works like wmh_file_open, with read_limit passed on to OpenPath as the one difference.
int wmh_file_open_limited(const char *path, uint64_t read_limit, wmh_file **file,
                          wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (path == nullptr || file == nullptr)
      return Report(error, WMH_ERR_ARGUMENT, "no path or no place for the file");
    *file = nullptr;
    std::unique_ptr<wmhost::File> opened;
    const Status status = wmhost::OpenPath(path, opened, read_limit);
    if (!status.ok())
      return Report(error, status.code(), std::string(path) + ": " + status.message());
    return Hand(std::move(opened), file, error);
  });
}

int wmh_file_from_fd(int fd, int take_ownership, wmh_file **file, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    // A call refused here has not touched the descriptor, so it still belongs to the caller,
    // whatever take_ownership says.
    if (file == nullptr || fd < 0)
      return Report(error, WMH_ERR_ARGUMENT, "no descriptor or no place for the file");
    *file = nullptr;
    std::unique_ptr<wmhost::File> opened;
    // The descriptor has no path, so a made-up name such as "descriptor 5" stands in for it, both
    // in the file object and in error messages.
    const std::string name = "descriptor " + std::to_string(fd);
    const Status status = wmhost::OpenDescriptor(fd, take_ownership != 0, name, opened);
    if (!status.ok()) return Report(error, status.code(), name + ": " + status.message());
    return Hand(std::move(opened), file, error);
  });
}

int wmh_file_from_memory(const void *bytes, size_t size, int copy, wmh_file **file,
                         wmh_error *error) {
  return Guarded(error, [&]() -> int {
    // A null pointer is accepted together with size 0, which makes an empty file; with any other
    // size there would be nothing to read from.
    if (file == nullptr || (bytes == nullptr && size != 0)) {
      return Report(error, WMH_ERR_ARGUMENT, "no bytes or no place for the file");
    }
    *file = nullptr;
    // With copy at 0 the file is built on the caller's own bytes, which must then stay in place
    // and unchanged until wmh_file_free.
    std::unique_ptr<wmhost::File> made = copy != 0
                                             ? wmhost::MemoryFile::Copy(bytes, size, "memory")
                                             : wmhost::MemoryFile::Borrow(bytes, size, "memory");
    return Hand(std::move(made), file, error);
  });
}

int wmh_file_from_stream(const wmh_stream *stream, wmh_file **file, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (stream == nullptr || file == nullptr)
      return Report(error, WMH_ERR_ARGUMENT, "no stream or no place for the file");
    *file = nullptr;
    std::unique_ptr<wmhost::File> made;
    const Status status = wmhost::OpenStream(*stream, made);
    if (!status.ok()) return Report(error, status.code(), "stream: " + status.message());
    return Hand(std::move(made), file, error);
  });
}

// An open wmh_reader keeps a bare pointer to the file inside this handle, so readers must be freed
// before the file. Null is accepted, as delete ignores it.
void wmh_file_free(wmh_file *file) { delete file; }

int64_t wmh_file_size(const wmh_file *file) { return file != nullptr ? file->file->size() : -1; }

int wmh_file_byte_at(const wmh_file *file, int64_t offset) {
  return file != nullptr ? file->file->ByteAt(offset) : -1;
}

// ---- Events ----------------------------------------------------------------------

const char *wmh_event_name(int32_t routine) { return wmhost::EventName(routine); }

// The event is first written out in full to a string, and CopyOut then fits that into the caller's
// buffer and gives the result returned here.
size_t wmh_event_format(const wmh_event *event, char *buffer, size_t size) {
  if (event == nullptr) return 0;
  std::string text;
  wmhost::AppendEventLines(text, *event);
  return CopyOut(text, buffer, size);
}

size_t wmh_balance_format(const wmh_balance *balance, char *buffer, size_t size) {
  return balance != nullptr ? CopyOut(wmhost::BalanceText(*balance), buffer, size) : 0;
}

// ---- Running -----------------------------------------------------------------------

int wmh_run(wmh_module *module, wmh_file *file, const wmh_run_options *options,
            wmh_event_fn on_event, void *context, wmh_run_result *result, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (module == nullptr || file == nullptr)
      return Report(error, WMH_ERR_ARGUMENT, "no module or no file");
    wmh_run_options o;
    const Status given = SizedIn(options, o, "wmh_run_options");
    if (!given.ok()) return Report(error, given);
    if (!ValidPolicy(o.policy)) return Report(error, WMH_ERR_ARGUMENT, "unknown break policy");
    // Checked before the session is built, since a scripted run without a callback would have
    // nobody to ask for its answers.
    if (o.policy == WMH_POLICY_SCRIPTED && o.answer == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT, "a scripted policy needs an answer callback");
    }
    wmhost::RunOptions run;
    run.policy = o.policy;
    run.check = o.check;
    // Asking for positions also turns on single characters: CallbackSink stamps one position on
    // each event, so characters reported together would have to share one.
    run.charsOneByOne = (o.flags & (WMH_RUN_CHARS_ONE_BY_ONE | WMH_RUN_POSITIONS)) != 0;
    run.maxReads = o.max_reads;
    // Zero keeps the default of RunOptions, so a caller cannot ask for the value 0 itself.
    if (o.user2 != 0) run.user2 = o.user2;
    if (o.answer != nullptr) {
      // The lambda refers to the local copy o, not to the caller's struct. That works because the
      // session runs and ends within this function; a session that outlived the call would be left
      // with a dangling reference. The callback is installed under any policy, not just the
      // scripted one.
      run.answer = [&o](int64_t index, int32_t type, wmhost::BreakKind kind) {
        return o.answer(o.answer_context, index, type, static_cast<int32_t>(kind));
      };
    }
    if (o.on_stop != nullptr) {
      // The C function says 0 where the C++ side expects true, the same turn as in CallbackOutput.
      run.onStop = [&o](wmh_stop &stop) { return o.on_stop(o.stop_context, &stop) == 0; };
    }
    // Must be declared before the sink that refers to it, and stays null until the session has
    // been constructed.
    const wmhost::Session *current = nullptr;
    CallbackSink events(on_event, context, current, (o.flags & WMH_RUN_POSITIONS) != 0);
    wmhost::BalanceSink balance;
    wmhost::TeeSink tee(events, balance);
    const bool balanced = (o.flags & WMH_RUN_BALANCE) != 0;
    wmhost::Session session(*module->module, *file->file,
                            balanced ? static_cast<wmhost::Sink &>(tee) : events, run);
    current = &session;
    const Status status = session.Run();
    // The counts are handed over before the status is looked at, so a run that failed or was
    // stopped still tells how far it came.
    if (result != nullptr) {
      wmh_run_result counts = session.result();
      if (balanced) counts.balance = balance.Report();
      SizedOut(result, counts);
    }
    // A run can end as stopped for reasons other than the event callback, so the sink is asked
    // whether it was the cause. Only then is the message replaced by the more exact one.
    if (status.code() == WMH_ERR_STOPPED && events.Failed()) {
      return Report(error, WMH_ERR_STOPPED, "the event callback stopped the run");
    }
    return Report(error, Named(*file->file, status));
  });
}

// ---- Whole documents ------------------------------------------------------------------

int wmh_convert(wmh_module *module, wmh_file *file, const wmh_convert_options *options,
                wmh_write_fn write, void *context, wmh_run_result *result, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (module == nullptr || file == nullptr)
      return Report(error, WMH_ERR_ARGUMENT, "no module or no file");
    wmhost::ConvertOptions convert;
    Status status = ConvertOptionsFrom(options, convert);
    if (!status.ok()) return Report(error, status);
    CallbackOutput out(write, context);
    // Zeroed at the start because the counts are passed back whether or not the conversion
    // succeeds, and a conversion that fails early may not have set them.
    wmh_run_result counts{};
    status = wmhost::Convert(*module->module, *file->file, convert, out, &counts);
    SizedOut(result, counts);
    return Report(error, Named(*file->file, status));
  });
}

int wmh_convert_to_buffer(wmh_module *module, wmh_file *file, const wmh_convert_options *options,
                          wmh_buffer *output, wmh_run_result *result, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (module == nullptr || file == nullptr || output == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT, "no module, no file or no buffer");
    }
    // Overwriting a full buffer would leak it, and freeing it would free
    // what may not be ours.
    if (output->data != nullptr) {
      return Report(error, WMH_ERR_ARGUMENT,
                    "the output buffer holds data: free it with wmh_buffer_free first");
    }
    *output = {};
    wmhost::ConvertOptions convert;
    Status status = ConvertOptionsFrom(options, convert);
    if (!status.ok()) return Report(error, status);
    MallocOutput out;
    wmh_run_result counts{};
    status = wmhost::Convert(*module->module, *file->file, convert, out, &counts);
    SizedOut(result, counts);
    // Output gathered before a failure is handed over as well, so the caller has to free the
    // buffer after an error too. With nothing written there is no block to release, and the buffer
    // stays null with size 0.
    if (out.size() != 0) {
      // The size has to be read before Release, which resets it to 0.
      output->size = out.size();
      output->data = out.Release();
    }
    return Report(error, Named(*file->file, status));
  });
}

// Clearing the struct makes a second call harmless and lets the same buffer be passed to
// wmh_convert_to_buffer again, which refuses one that still holds data.
void wmh_buffer_free(wmh_buffer *buffer) {
  if (buffer == nullptr) return;
  std::free(buffer->data);
  *buffer = {};
}

int wmh_identify(wmh_module *module, wmh_file *file, wmh_identity *identity, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (module == nullptr || file == nullptr || identity == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT, "no module, no file or no place for the answer");
    }
    // The break policy is fixed at one chunk, the same one that conversions and verdicts use when
    // asked for the default.
    const Status status =
        wmhost::Identify(*module->module, *file->file, WMH_POLICY_ONE_CHUNK, *identity);
    return Report(error, Named(*file->file, status));
  });
}

// ---- The verdict ---------------------------------------------------------------------

int wmh_examine(wmh_module *module, wmh_file *file, int32_t policy, wmh_verdict *verdict,
                wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (module == nullptr || file == nullptr || verdict == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT, "no module, no file or no place for the verdict");
    }
    // Like conversions, a verdict cannot use the scripted policy, as this call has no parameter
    // for an answer callback.
    if (!ValidPolicy(policy) || policy == WMH_POLICY_SCRIPTED) {
      return Report(error, WMH_ERR_ARGUMENT,
                    "the verdict takes the policies one chunk, stop raw and as one chunk");
    }
    wmhost::Examination found;
    const Status status =
        wmhost::Examine(*module->module, *file->file,
                        policy == WMH_POLICY_DEFAULT ? WMH_POLICY_ONE_CHUNK : policy, found);
    // On an error the caller's verdict is left exactly as it was, so it must not be read unless
    // the call returned WMH_OK.
    if (!status.ok()) return Report(error, Named(*file->file, status));
    FillVerdict(found.verdict, found.run, found.size, verdict);
    return WMH_OK;
  });
}

// ---- Batches ---------------------------------------------------------------------------

int wmh_batch_plan(const char *const *inputs, size_t count, const wmh_batch_options *options,
                   wmh_batch **batch, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if ((inputs == nullptr && count > 0) || options == nullptr || batch == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT, "no inputs, no options or no place for the batch");
    }
    *batch = nullptr;
    // An empty extension is how OutputExtension marks a format it has none for. Testing it here
    // refuses the whole batch before any planning is done.
    if (wmhost::OutputExtension(options->format)[0] == '\0') {
      return Report(error, WMH_ERR_UNSUPPORTED, "no such output format");
    }
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i) {
      // One null input refuses the whole call, and the batch handle stays null.
      if (inputs[i] == nullptr) return Report(error, WMH_ERR_ARGUMENT, "an input is NULL");
      paths.emplace_back(inputs[i]);
    }
    wmhost::BatchSettings settings;
    settings.format = options->format;
    settings.skipExisting = options->skip_existing != 0;
    if (options->output_folder != nullptr) settings.outputFolder = options->output_folder;
    // Held by a unique_ptr until the end, so an exception during planning frees the half-built
    // batch. The three steps below build on each other: the plan, then the inputs found in it,
    // then the set made from those.
    auto made = std::make_unique<wmh_batch>();
    made->files = wmhost::PlanBatch(paths, settings);
    made->inputs = wmhost::ProtectedInputs(made->files);
    made->inputSet = std::make_shared<const wmhost::FileIdSet>(made->inputs);
    *batch = made.release();
    return WMH_OK;
  });
}

size_t wmh_batch_size(const wmh_batch *batch) { return batch == nullptr ? 0 : batch->files.size(); }

int wmh_batch_entry_at(const wmh_batch *batch, size_t index, wmh_batch_entry *entry,
                       wmh_error *error) {
  if (batch == nullptr || entry == nullptr || index >= batch->files.size()) {
    return Report(error, WMH_ERR_ARGUMENT, "no batch, no place for the entry, or no such entry");
  }
  // The strings placed in the entry belong to the batch and are valid until wmh_batch_free. The
  // caller must neither free them nor use them after that.
  const wmhost::PlannedFile &file = batch->files[index];
  entry->input = file.input.c_str();
  entry->output = file.output.c_str();
  entry->reason = file.reason.c_str();
  entry->status = static_cast<int32_t>(file.outcome);
  entry->replaces = file.replaces ? 1 : 0;
  entry->bytes = file.bytes;
  return WMH_OK;
}

void wmh_batch_free(wmh_batch *batch) { delete batch; }

int wmh_batch_writing_new(const wmh_batch_writing_options *options, wmh_batch_writing **writing,
                          wmh_error *error) {
  return Guarded(error, [&]() -> int {
    // A null list is fine as long as its count is 0; then no files are protected.
    if (options == nullptr || writing == nullptr ||
        (options->protect == nullptr && options->protect_count != 0)) {
      return Report(error, WMH_ERR_ARGUMENT, "no options, no place for the writing, or no files");
    }
    *writing = nullptr;
    auto made = std::make_unique<wmh_batch_writing>();
    if (options->output_folder != nullptr) made->writing.outputFolder = options->output_folder;
    std::vector<wmhost::FileId> inputs;
    inputs.reserve(options->protect_count);
    for (size_t i = 0; i < options->protect_count; ++i)
      inputs.push_back(wmhost::IdOf(options->protect[i]));
    // The list is moved into a set that is const from here on, so conversions that share this
    // writing handle can read it without changing it for each other.
    made->writing.inputs = std::make_shared<const wmhost::FileIdSet>(std::move(inputs));
    if ((options->flags & WMH_OUTPUT_SWEEP) != 0) {
      made->sweeper = std::make_unique<SweptFolders>();
      // The opener is a bare pointer, and the handle keeps the object it points to. Using one
      // handle for a whole batch is what limits the sweep to once per folder; a new handle starts
      // with an empty record and sweeps again.
      made->writing.opener = made->sweeper.get();
    }
    *writing = made.release();
    return WMH_OK;
  });
}

// The opener goes away with the handle, so no wmh_batch_convert call may still be using it.
void wmh_batch_writing_free(wmh_batch_writing *writing) { delete writing; }

size_t wmh_batch_inputs(const wmh_batch *batch, wmh_file_id *files, size_t capacity) {
  if (batch == nullptr) return 0;
  // The return value is the full number of inputs, not the number placed. With 5 inputs and room
  // for 3, three are copied and 5 is returned, so a first call with a null array tells how much
  // room is needed.
  const size_t placed = files == nullptr ? 0 : std::min(capacity, batch->inputs.size());
  for (size_t i = 0; i < placed; ++i) files[i] = wmhost::CIdOf(batch->inputs[i]);
  return batch->inputs.size();
}

int wmh_batch_convert(wmh_module *module, const wmh_batch_entry *entry,
                      const wmh_convert_options *options, int32_t strict,
                      const wmh_batch_writing *writing, wmh_batch_record *record,
                      wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (module == nullptr || entry == nullptr || entry->input == nullptr ||
        entry->output == nullptr || writing == nullptr || record == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT,
                    "no module, no entry, no writing or no place for the record");
    }

    // The planned file is rebuilt from the entry with its own copies of the strings, so this call
    // needs no batch handle and takes entries the caller has filled in itself.
    wmhost::PlannedFile file;
    file.input = entry->input;
    file.output = entry->output;
    file.replaces = entry->replaces != 0;
    file.bytes = entry->bytes;
    wmhost::ConvertOptions convert;
    Status status = ConvertOptionsFrom(options, convert);
    if (!status.ok()) return Report(error, status);
    // A format without an extension is turned into 0 and refused on the next line. A 0 given by
    // the caller does not end up here, because ConvertOptionsFrom has already made it text.
    convert.format = wmhost::OutputExtension(convert.format)[0] != '\0' ? convert.format : 0;
    if (convert.format == 0) return Report(error, WMH_ERR_UNSUPPORTED, "no such output format");
    wmhost::ConvertPlanned(*module->module, convert, strict != 0, writing->writing, file);
    // Clearing the record would also wipe the verdict's struct_size, which the caller set to say
    // how much of it may be filled, so it is saved and put back. The old text buffers are dropped
    // without being freed: a record used before needs wmh_batch_record_free first.
    const size_t verdictSize = record->verdict.struct_size;
    *record = {};
    record->verdict.struct_size = verdictSize;
    record->status = static_cast<int32_t>(file.outcome);
    record->bytes = file.bytes;
    record->judged = file.judged ? 1 : 0;
    // The identity is copied only if a file was written; has_written tells the caller whether the
    // zeroes in written mean anything.
    if (file.written) {
      record->has_written = 1;
      record->written = wmhost::CIdOf(*file.written);
    }
    // A struct_size of 0 tells that the caller wants no verdict, and it is then skipped even for a
    // file that was judged.
    if (file.judged && verdictSize != 0) {
      // The planned file carries no run counts, so the paragraph and page break numbers in this
      // verdict stay 0. The open result is worked out from the verdict's kind instead.
      wmh_run_result none{};
      none.open_result =
          file.verdict.kind == WMH_VERDICT_NOT_A_DOCUMENT ? WM_OPEN_NOT_A_DOCUMENT : WM_OK;
      FillVerdict(file.verdict, none, file.bytes, &record->verdict);
    }
    // The chain stops at the first allocation that fails. Buffers not reached are still null from
    // the clearing above, so freeing all three is correct at any point of failure.
    if (!FillBuffer(wmhost::ReportLine(file), record->line) ||
        !FillBuffer(file.reason, record->reason) || !FillBuffer(file.warning, record->warning)) {
      wmh_batch_record_free(record);
      return Report(error, WMH_ERR_NO_MEMORY, "out of memory");
    }
    // WMH_OK says that the record is complete, not that the file was converted; how the file fared
    // is in record->status.
    return WMH_OK;
  });
}

int wmh_batch_entry_line(const wmh_batch *batch, size_t index, wmh_buffer *line, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (batch == nullptr || index >= batch->files.size() || line == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT, "no batch, no such entry or no place for the line");
    }
    // The line buffer is overwritten without being freed, so it must be empty or freed when passed
    // in. The caller releases the result with wmh_buffer_free.
    if (!FillBuffer(wmhost::ReportLine(batch->files[index]), *line)) {
      return Report(error, WMH_ERR_NO_MEMORY, "out of memory");
    }
    return WMH_OK;
  });
}

int wmh_batch_report_open(const wmh_batch *batch, const char *path, wmh_output **report,
                          wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (batch == nullptr || path == nullptr || report == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT, "no batch, no path or no place for the report");
    }
    *report = nullptr;
    wmhost::OutputOpener opener;
    // The handle is made before the report is opened, and the unique_ptr frees it if the opening
    // fails, so *report then stays null.
    auto made = std::make_unique<wmh_output>();
    const Status status =
        wmhost::OpenReport(path, batch->files, batch->inputSet, opener, made->file);
    if (!status.ok())
      return Report(error, status.code(), std::string(path) + ": " + status.message());
    *report = made.release();
    return WMH_OK;
  });
}

// Frees the three texts and leaves the other fields readable. As each buffer is emptied in turn,
// calling this twice does no harm.
void wmh_batch_record_free(wmh_batch_record *record) {
  if (record == nullptr) return;
  wmh_buffer_free(&record->line);
  wmh_buffer_free(&record->reason);
  wmh_buffer_free(&record->warning);
}

const char *wmh_charset_name(size_t index) { return wmhost::Charset::NameAt(index); }
const char *wmh_charset_alias(size_t index) { return wmhost::Charset::AliasAt(index); }
const char *wmh_charset_description(size_t index) { return wmhost::Charset::DescriptionAt(index); }
const char *wmh_html_stylesheet(void) { return wmhost::HtmlStylesheet(); }

// ---- Pulling ---------------------------------------------------------------------------

int wmh_reader_open(wmh_module *module, wmh_file *file, const wmh_reader_options *options,
                    wmh_reader **reader, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (module == nullptr || file == nullptr || reader == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT, "no module, no file or no place for the reader");
    }
    *reader = nullptr;
    wmhost::ReaderOptions o;
    Status status;
    // Without options the defaults of ReaderOptions hold. With them, the policy and the check are
    // passed to Reader::Open as given, and a null charset name means latin1.
    if (options != nullptr) {
      o.charset = CharsetNamed(options->charset, status);
      if (o.charset == nullptr) return Report(error, status);
      o.policy = options->policy;
      o.check = options->check;
    }
    wmh_reader *made = new (std::nothrow) wmh_reader;
    if (made == nullptr) return Report(error, WMH_ERR_NO_MEMORY, "out of memory");
    status = wmhost::Reader::Open(*module->module, *file->file, o, made->reader);
    // The handle is a plain pointer up to this point, so it is deleted by hand before the error is
    // reported.
    if (!status.ok()) {
      delete made;
      return Report(error, Named(*file->file, status));
    }
    // Kept so that later errors can name the file. The reader does not own it, and the file handle
    // must therefore outlive the reader.
    made->file = file->file.get();
    *reader = made;
    return WMH_OK;
  });
}

int wmh_reader_next_event(wmh_reader *reader, wmh_event *event, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (reader == nullptr || event == nullptr)
      return Report(error, WMH_ERR_ARGUMENT, "no reader or no event");
    // The end of the document arrives here as a status of its own and passes through Named
    // unchanged, so callers have to tell WMH_END from a real failure.
    return Report(error, Named(*reader->file, reader->reader->NextEvent(*event)));
  });
}

int wmh_reader_next_paragraph(wmh_reader *reader, wmh_paragraph *paragraph, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (reader == nullptr || paragraph == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT, "no reader or no paragraph");
    }
    const wmhost::PulledParagraph *p = nullptr;
    const Status status = Named(*reader->file, reader->reader->NextParagraph(p));
    if (!status.ok()) return Report(error, status);
    // The text, runs and tab stops are pointers into the reader's own paragraph, not copies. The
    // caller must not free them and should copy what it needs before calling the reader again.
    wmh_paragraph filled{};
    filled.index = p->index;
    filled.text = p->text.text().c_str();
    filled.text_size = p->text.size();
    filled.runs = p->text.runs().data();
    filled.run_count = p->text.runs().size();
    filled.tab_stops = p->format.tabStops.data();
    filled.tab_stop_count = p->format.tabStops.size();
    filled.indent = p->format.indentTwips;
    filled.spacing = p->format.spacingTwips;
    filled.end = p->end;
    // Derived from the break that ended the paragraph, so callers interested only in page breaks
    // need not compare end themselves.
    filled.page_break = p->end == WMH_BREAK_PAGE ? 1 : 0;
    filled.left_margin = p->margins.leftTwips;
    filled.right_margin = p->margins.rightTwips;
    SizedOut(paragraph, filled);
    return WMH_OK;
  });
}

int wmh_reader_next_events(wmh_reader *reader, wmh_event_batch *batch, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (reader == nullptr || batch == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT, "no reader or no batch");
    }
    wmh_event_batch known;
    // The batch is both input and output: it brings the caller's arrays with their capacities and
    // takes back what was filled in. The local copy lets a caller's struct of another size be
    // used.
    if (const Status sized = SizedIn(batch, known, "wmh_event_batch"); !sized.ok()) {
      return Report(error, sized);
    }
    // Both arrays are needed, since one batch may carry characters as well as other calls; with no
    // room in one of them the reader could not go on.
    if (known.codes == nullptr || known.capacity == 0 || known.calls == nullptr ||
        known.call_capacity == 0) {
      return Report(error, WMH_ERR_ARGUMENT, "a batch needs room for codes and calls");
    }
    const Status status = Named(*reader->file, reader->reader->NextEvents(known));
    // Written back before the status is reported, so events gathered ahead of the end or of an
    // error are not lost. The caller should look at the batch even when the result is not WMH_OK.
    SizedOut(batch, known);
    return Report(error, status);
  });
}

int wmh_reader_next_paragraphs(wmh_reader *reader, wmh_paragraph_batch *batch, wmh_error *error) {
  return Guarded(error, [&]() -> int {
    if (reader == nullptr || batch == nullptr) {
      return Report(error, WMH_ERR_ARGUMENT, "no reader or no batch");
    }
    wmh_paragraph_batch filled;
    if (const Status sized = SizedIn(batch, filled, "wmh_paragraph_batch"); !sized.ok()) {
      return Report(error, sized);
    }
    const wmhost::ParagraphBatch *b = nullptr;
    const Status status =
        Named(*reader->file, reader->reader->NextParagraphs(filled.max_paragraphs, b));
    // Unlike wmh_reader_next_events, the caller's struct is left untouched here when the status is
    // not a success, the end of the document included, so it still holds the values of the
    // previous call.
    if (!status.ok()) return Report(error, status);
    // The arrays stay in the reader, and the struct just points at them. The caller sets
    // max_paragraphs and supplies no storage, but must be done with one batch before asking for
    // the next.
    filled.paragraphs = b->paragraphs.data();
    filled.paragraph_count = b->paragraphs.size();
    filled.text = b->text.data();
    filled.text_size = b->text.size();
    filled.runs = b->runs.data();
    filled.run_count = b->runs.size();
    filled.tab_stops = b->tabStops.data();
    filled.tab_stop_count = b->tabStops.size();
    SizedOut(batch, filled);
    return WMH_OK;
  });
}

void wmh_reader_result(const wmh_reader *reader, wmh_run_result *result) {
  // With a null reader the result is not written at all, so it keeps whatever the caller had in
  // it.
  if (reader != nullptr) SizedOut(result, reader->reader->result());
}

// Ends the reader alone: the file it was opened on stays open and remains the caller's to free,
// after this call.
void wmh_reader_free(wmh_reader *reader) { delete reader; }

}  // extern "C"
