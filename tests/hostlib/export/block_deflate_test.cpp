// The zip entries' deflate in blocks on threads: one valid raw deflate
// stream that inflates to the input, the input's CRC-32 and size, the same
// bytes on every run, and about the size of one stream deflated whole.  And
// the ODT body's spool, which deflates the same way and is spliced, still
// deflated, into a zip entry between bytes written to it.
#include "export/block_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "common/output_buffer.h"
#include "export/deflate_spool.h"
#include "export/zip_archive.h"
#include "export_test_support.h"

namespace wmhost {
namespace {

// Text that compresses as XML does, with a change of words every line.
std::string Sample(size_t bytes) {
  static const char *const kWords[] = {"<text:p>",    "paragraph", " of ", "tab",
                                       "</text:p>\n", "&amp;",     "0123", "span"};
  std::string text;
  uint32_t state = 12345;
  while (text.size() < bytes) {
    state = state * 1103515245u + 12345u;
    text += kWords[(state >> 16) % 8];
  }
  text.resize(bytes);
  return text;
}

std::string Inflate(const std::string &deflated, bool &complete) {
  z_stream stream = {};
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(deflated.data()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char *>(buffer.data()), buffer.size() - stream.avail_out);
  }
  complete = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return out;
}

size_t WholeStreamSize(const std::string &input) {
  z_stream stream = {};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> out(deflateBound(&stream, input.size()));
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  const size_t size = stream.total_out;
  deflateEnd(&stream);
  return size;
}

// Deflates input written in pieces of `piece` bytes.
std::string Deflate(const std::string &input, size_t piece, uint32_t &crc, uint64_t &size) {
  std::string out;
  BlockDeflater deflater(Z_DEFAULT_COMPRESSION, [&out](std::string_view bytes) {
    out.append(bytes);
    return true;
  });
  for (size_t at = 0; at < input.size(); at += piece) {
    EXPECT_TRUE(deflater.Write(std::string_view(input).substr(at, piece)));
  }
  EXPECT_TRUE(deflater.Finish());
  crc = deflater.crc();
  size = deflater.size();
  return out;
}

TEST(BlockDeflate, InflatesToTheInputAcrossBlockBoundsWithItsCrcAndSize) {
  constexpr size_t kBlock = 256u << 10;
  const struct {
    size_t bytes, piece;
  } cases[] = {{0, 1},
               {1, 1},
               {kBlock - 1, 4096},
               {kBlock, kBlock},
               {kBlock + 1, 7},
               {3 * kBlock + 12345, 100000},
               {40 * kBlock, 1 << 20}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string input = Sample(c.bytes);
    uint32_t crc = 0;
    uint64_t size = 0;
    const std::string deflated = Deflate(input, c.piece, crc, size);
    bool complete = false;
    EXPECT_EQ(Inflate(deflated, complete), input);
    EXPECT_TRUE(complete);
    EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef *>(input.data()),
                         static_cast<uInt>(input.size())));
    EXPECT_EQ(size, input.size());
    // Each block has the one before as its dictionary: hardly larger than
    // one stream, and the same bytes whatever the pieces and the threads.
    EXPECT_LE(deflated.size(), WholeStreamSize(input) * 101 / 100 + 16);
    uint32_t again = 0;
    EXPECT_EQ(Deflate(input, c.piece + 3, again, size), deflated);
  }
}

TEST(BlockDeflate, AnOutputThatFailsStopsTheStream) {
  int calls = 0;
  BlockDeflater deflater(Z_DEFAULT_COMPRESSION, [&calls](std::string_view) {
    ++calls;
    return false;
  });
  const std::string input = Sample(4u << 20);
  bool written = true;
  for (size_t at = 0; at < input.size() && written; at += 65536) {
    written = deflater.Write(std::string_view(input).substr(at, 65536));
  }
  EXPECT_FALSE(written && deflater.Finish());
  EXPECT_FALSE(deflater.ok());
  EXPECT_EQ(calls, 1);
}

void SpoolWrite(DeflateSpool &spool, const std::string &input) {
  for (size_t at = 0; at < input.size(); at += 10007) {
    ASSERT_TRUE(spool.Write(std::string_view(input).substr(at, 10007))) << spool.error();
  }
}

TEST(DeflateSpool, SplicedIntoAZipEntryItInflatesInPlaceWithTheEntrysCrc) {
  constexpr size_t kBlock = 256u << 10;
  // Bytes written before, between and after two spools in one entry, as the
  // ODT's content.xml holds its head, its spooled styles and its body.
  const struct {
    size_t head, first, middle, second, tail;
  } cases[] = {{0, 0, 0, 0, 0},
               {10, 1, 0, 0, 7},
               {0, 0, 5, kBlock, 0},
               {kBlock + 5, 3 * kBlock - 1, 100, (5u << 20) + 333, 12}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.head + c.first + c.second);
    const std::string whole = Sample(c.head + c.first + c.middle + c.second + c.tail);
    std::string_view rest = whole;
    const auto next = [&rest](size_t bytes) {
      const std::string_view part = rest.substr(0, bytes);
      rest.remove_prefix(part.size());
      return std::string(part);
    };
    DeflateSpool first(""), second("");
    ASSERT_TRUE(first.ok() && second.ok());
    ZipArchive zip("");
    ASSERT_TRUE(zip.BeginEntry("part", ZipArchive::Method::kDeflated));
    ASSERT_TRUE(zip.Write(next(c.head)));
    SpoolWrite(first, next(c.first));
    ASSERT_TRUE(first.SpliceInto(zip)) << first.error() << zip.error();
    ASSERT_TRUE(zip.Write(next(c.middle)));
    SpoolWrite(second, next(c.second));
    ASSERT_TRUE(second.SpliceInto(zip)) << second.error() << zip.error();
    ASSERT_TRUE(zip.Write(next(c.tail)));
    ASSERT_TRUE(zip.BeginEntry("after", ZipArchive::Method::kStored));
    ASSERT_TRUE(zip.Write("x"));
    StringOutput archive;
    ASSERT_TRUE(zip.CopyTo(archive)) << zip.error();
    EXPECT_FALSE(first.Write("more"));

    // ReadZip checks each entry's CRC and size against its bytes.
    const std::vector<testing::ZipEntry> entries = testing::ReadZip(archive.text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].data, whole);
    EXPECT_EQ(entries[1].data, "x");
    // Each spliced part starts without the bytes before it as a dictionary:
    // hardly larger than one stream for all of them, with the archive's own
    // headers and directory (some 230 bytes here).
    EXPECT_LE(archive.text.size(), WholeStreamSize(whole) * 101 / 100 + 300);
  }
}

TEST(DeflateSpool, SplicesIntoADeflatedEntryOnly) {
  DeflateSpool spool("");
  ASSERT_TRUE(spool.Write("body"));
  ZipArchive zip("");
  ASSERT_TRUE(zip.BeginEntry("mimetype", ZipArchive::Method::kStored));
  EXPECT_FALSE(spool.SpliceInto(zip));
  EXPECT_TRUE(spool.ok());
  EXPECT_FALSE(zip.ok());
}

}  // namespace
}  // namespace wmhost
