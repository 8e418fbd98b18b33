/*
 * Builds a zip in a temporary file through minizip and copies it out at the end. BeginEntry opens
 * an entry, Write or WriteDeflated feeds it, and EndEntry, which BeginEntry and CopyTo also call,
 * closes it. Stored bytes go straight to WriteToZip; those of a deflated entry pass through a
 * BlockDeflater whose output arrives there too, while CRC and plain size are summed part by part.
 * The first failure's message stays in error_ and makes later calls return false.
 */
#include "export/zip_archive.h"

#include <zip.h>

#include <cstdio>
#include <vector>

namespace wmhost {
namespace {

// 1980-01-01 00:00 in MS-DOS form: day 1, month 1, year 0 (1980) in the high word.
constexpr uLong kFixedDosDate = (1u << 5 | 1u) << 16;
// Without the zip64 extension an entry holds less than 4 GiB.
constexpr uint64_t kMaxEntryBytes = 0xFFFFFFFEu;
// zipWriteInFileInZip takes an unsigned count.
constexpr size_t kWriteChunk = 1u << 20;

// minizip's file functions over the stdio stream handed in as opaque; the
// archive owns the stream, so closing it here does nothing.
voidpf OpenStream(voidpf opaque, const void *, int) { return opaque; }
uLong ReadStream(voidpf, voidpf stream, void *buf, uLong size) {
  return std::fread(buf, 1, size, static_cast<FILE *>(stream));
}
uLong WriteStream(voidpf, voidpf stream, const void *buf, uLong size) {
  return std::fwrite(buf, 1, size, static_cast<FILE *>(stream));
}
ZPOS64_T TellStream(voidpf, voidpf stream) {
  const off_t at = ftello(static_cast<FILE *>(stream));
  return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}
long SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  int whence = SEEK_SET;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) whence = SEEK_CUR;
  if (origin == ZLIB_FILEFUNC_SEEK_END) whence = SEEK_END;
  return fseeko(static_cast<FILE *>(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}
int CloseStream(voidpf, voidpf) { return 0; }
int StreamError(voidpf, voidpf stream) { return std::ferror(static_cast<FILE *>(stream)); }

}  // namespace

ZipArchive::ZipArchive(const std::string &temporaryDirectory) {
  file_ = TemporaryFile::Create(temporaryDirectory, error_);
  if (!file_) return;
  zlib_filefunc64_def functions = {};
  functions.zopen64_file = OpenStream;
  functions.zread_file = ReadStream;
  functions.zwrite_file = WriteStream;
  functions.ztell64_file = TellStream;
  functions.zseek64_file = SeekStream;
  functions.zclose_file = CloseStream;
  functions.zerror_file = StreamError;
  functions.opaque = file_->stream();
  // The name reaches OpenStream, which ignores it and returns opaque, so no file called archive is
  // made.
  zip_ = zipOpen2_64("archive", APPEND_STATUS_CREATE, nullptr, &functions);
  if (zip_ == nullptr) Fail("cannot start the zip archive");
}

ZipArchive::~ZipArchive() {
  // An archive dropped before CopyTo still holds minizip's state; closing may write through the
  // stream, so it has to happen while file_ is alive.
  if (zip_ != nullptr) zipClose(zip_, nullptr);
}

bool ZipArchive::Fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool ZipArchive::BeginEntry(const char *name, Method method) {
  if (!ok()) return false;
  if (entryOpen_ && !EndEntry()) return false;
  zip_fileinfo info = {};
  info.tmz_date.tm_mday = 1;
  info.tmz_date.tm_year = 1980;
  // minizip takes a dosDate that is not zero in place of tmz_date.
  info.dosDate = kFixedDosDate;
  const bool deflate = method == Method::kDeflated;
  // A deflated entry is compressed here and handed to minizip raw; its
  // header says the default level, as zlib's own would.
  const int result = zipOpenNewFileInZip2_64(
      zip_, name, &info, nullptr, 0, nullptr, 0, nullptr, deflate ? Z_DEFLATED : 0,
      deflate ? Z_DEFAULT_COMPRESSION : 0, /*raw=*/deflate ? 1 : 0, /*zip64=*/0);
  if (result != ZIP_OK) return Fail(std::string("cannot add ") + name + " to the zip archive");
  if (deflate) deflater_ = NewDeflater();
  entryOpen_ = true;
  entryBytes_ = 0;
  partsCrc_ = 0;
  partsBytes_ = 0;
  return true;
}

std::unique_ptr<BlockDeflater> ZipArchive::NewDeflater() {
  return std::make_unique<BlockDeflater>(
      Z_DEFAULT_COMPRESSION, [this](std::string_view bytes) { return WriteToZip(bytes); });
}

// Parts must be added in the order they stand in the entry, since the CRC of joined data depends
// on it.
void ZipArchive::AddPart(uint32_t crc, uint64_t size) {
  partsCrc_ = CombineCrc(partsCrc_, crc, size);
  partsBytes_ += size;
}

bool ZipArchive::WriteDeflated(uint32_t crc, uint64_t size, const DeflatedCopy &copy) {
  if (!ok()) return false;
  if (!entryOpen_ || deflater_ == nullptr)
    return Fail("deflated data written outside a deflated entry");
  entryBytes_ += size;
  // The limit counts bytes before compression: with 4294967290 written, 4 more still pass and 5
  // fail.
  if (entryBytes_ > kMaxEntryBytes) return Fail("a part of the document exceeds 4 GiB");
  const std::unique_ptr<BlockDeflater> before = std::move(deflater_);
  // A final block here would end the deflate stream, and readers would stop before the copied
  // blocks.
  if (!before->Finish(BlockDeflater::End::kOpen)) {
    return Fail("cannot write the zip archive (temporary file)");
  }
  AddPart(before->crc(), before->size());
  if (!copy([this](std::string_view bytes) { return WriteToZip(bytes); })) {
    return Fail("cannot copy deflated data into the zip archive");
  }
  AddPart(crc, size);
  // The new deflater counts CRC and size from nothing, as a further part. It is needed even if no
  // more text comes, because EndEntry finishes the stream through it.
  deflater_ = NewDeflater();
  return true;
}

bool ZipArchive::Write(std::string_view bytes) {
  if (!ok()) return false;
  if (!entryOpen_) return Fail("zip data written outside an entry");
  entryBytes_ += bytes.size();
  if (entryBytes_ > kMaxEntryBytes) return Fail("a part of the document exceeds 4 GiB");
  if (deflater_ != nullptr) {
    return deflater_->Write(bytes) || Fail("cannot write the zip archive (temporary file)");
  }
  return WriteToZip(bytes);
}

bool ZipArchive::WriteToZip(std::string_view bytes) {
  // A piece of 2.5 MiB goes out as 1 MiB, 1 MiB and 512 KiB; an empty one writes nothing and
  // succeeds.
  while (!bytes.empty()) {
    const size_t count = bytes.size() < kWriteChunk ? bytes.size() : kWriteChunk;
    if (zipWriteInFileInZip(zip_, bytes.data(), static_cast<unsigned>(count)) != ZIP_OK) {
      return Fail("cannot write the zip archive (temporary file)");
    }
    bytes.remove_prefix(count);
  }
  return true;
}

bool ZipArchive::EndEntry() {
  if (!ok()) return false;
  if (!entryOpen_) return true;
  entryOpen_ = false;
  int closed = ZIP_OK;
  if (deflater_ != nullptr) {
    // Moving it out leaves deflater_ null, by which Write knows a stored entry when the next one
    // begins.
    const std::unique_ptr<BlockDeflater> deflater = std::move(deflater_);
    if (!deflater->Finish()) return Fail("cannot write the zip archive (temporary file)");
    AddPart(deflater->crc(), deflater->size());
    // minizip saw only deflated bytes, so it must be told the plain size and CRC.
    closed = zipCloseFileInZipRaw64(zip_, partsBytes_, partsCrc_);
  } else {
    closed = zipCloseFileInZip(zip_);
  }
  if (closed != ZIP_OK) return Fail("cannot write the zip archive (temporary file)");
  return true;
}

bool ZipArchive::CopyTo(ByteOutput &output) {
  if (!EndEntry()) return false;
  if (zip_ == nullptr) return Fail("the zip archive is already complete");
  const int closed = zipClose(zip_, nullptr);
  // Cleared even if the close failed, so that the destructor does not close it twice.
  zip_ = nullptr;
  FILE *stream = file_->stream();
  // Checked before rewind, which clears the stream's error flag; a full disk may show only at the
  // flush.
  if (closed != ZIP_OK || std::fflush(stream) != 0 || std::ferror(stream) != 0) {
    return Fail("cannot write the zip archive (temporary file)");
  }
  std::rewind(stream);
  std::vector<char> buffer(1u << 16);
  for (;;) {
    const size_t count = std::fread(buffer.data(), 1, buffer.size(), stream);
    if (count > 0 && !output.Write(buffer.data(), count)) return Fail("cannot write the output");
    // A short count means the end or a read error, which ferror tells apart below.
    if (count < buffer.size()) break;
  }
  if (std::ferror(stream) != 0) return Fail("cannot read back the zip archive (temporary file)");
  return true;
}

}  // namespace wmhost
