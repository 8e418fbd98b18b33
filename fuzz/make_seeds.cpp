// Writes the seed corpus of the fuzz targets from the documents of
// seed_documents.h and, when built with the writer, from source files, each
// document under a few host behaviours:
//
//   wordmarc_fuzz_seeds DIR [SOURCE.wms...]
//       writes DIR/<target>/* for every target: the module's (session,
//       hostile file, decode, differential) from documents, the writer's
//       from sources (the SOURCE files and a line of each kind), the pull
//       interface's, the character sets', the HTML converter's, the
//       exporters' and the renderer's from documents and settings
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "script_actions.h"
#include "seed_documents.h"

#ifdef WORDMARC_SEEDS_FROM_SOURCES
#include "document_writer.h"
#endif

namespace fs = std::filesystem;
using wmseeds::Bytes;
using wmtest::operator+;

namespace {

using namespace wmfuzz;

// Script bytes of the session target: a stop, and what the host does then.
uint8_t Stop(Action action = kNothing, uint8_t param = 0) {
  return static_cast<uint8_t>(1 | action << 1 | param << 4);
}
constexpr uint8_t kGoOn = 0;

Bytes SessionInput(uint8_t options, const Bytes &script, const Bytes &doc) {
  return Bytes{static_cast<uint8_t>(script.size()), options} + script + doc;
}

struct Hostile {
  uint8_t flags = 0;  // byte 0
  uint8_t maxRead = 0;
  uint16_t failRead = 0xFFFF;
  uint8_t failSeek = 0xFF;
  uint16_t failTell = 0xFFFF;
  uint8_t misc = 0;  // byte 7
  Bytes script{};
};

Bytes HostileInput(const Hostile &h, const Bytes &doc) {
  return Bytes{h.flags,
               h.maxRead,
               static_cast<uint8_t>(h.failRead >> 8),
               static_cast<uint8_t>(h.failRead),
               h.failSeek,
               static_cast<uint8_t>(h.failTell >> 8),
               static_cast<uint8_t>(h.failTell),
               h.misc,
               static_cast<uint8_t>(h.script.size())} +
         h.script + doc;
}

void Write(const fs::path &dir, const std::string &name, const Bytes &bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The documents of the fast targets' seeds stay below this many bytes.
constexpr size_t kShortDocument = 4096;

}  // namespace

// The writer target's sources: a line or two of each command, and of each
// way a source can be wrong.
const std::pair<const char *, std::string> kWriterSources[] = {
    {"text_and_tabs", "Plain text\twith a tab\n\nand an empty line above\n"},
    {"braces", "{{ and {lb} and {rb} in text\n"},
    {"escapes",
     "{tab}{dtab}{sup 2}{sub x}{pos 3 abc}{on}{on 7}{off}{flag 0x40 A}{framed B}"
     "{num -32768}{num 32767}{lit A}{lit \"7\"}{lit 0xE9}\n"},
    {"indent_and_region", "{indent 4}{region}inside{br} outside\n{indent 256}deep\n"},
    {"skip_esc_bytes", "{skip gone}{esc 9 len=3 1 2}{bytes 1 2 \"ab\" 255}{cut}more{nobreak}\n"},
    {"header_trailer", "{header 1 200}{trailer 0 13}x\nlast{header 0 9}\n"},
    {"format_clauses",
     "{format tabs 0 10 20; margins 1 65; spacing 2.5; align . ,; sub 9 1 2; unused 1 2; "
     "len=9}\nbody{dtab}12.5\n"},
    {"halflines", "{format halflines 3; tabs 5}\n{tab}x\n"},
    {"noformat", "{noformat}\nno format record\n"},
    {"page_and_raw", "a\n{page}\n{raw 27 2 0}\nb\n"},
    {"comments", "{# only a comment}\n{# and}text\n"},
    {"long_paragraph", std::string(4000, 'x') + "{dtab}1.5\n"},
    {"latin1", "caf\xC3\xA9 \xC2\xBD\n"},
    {"command_over_lines", "{format tabs\n 10\n 20}\nx\n"},
    {"unclosed_command", "text {on\n"},
    {"unknown_command", "{bold}\n"},
    {"number_out_of_range", "{num 99999}\n"},
    {"control_character",
     "a\x01"
     "b\n"},
    {"bad_utf8", "\xFF\xFE text\n"},
    {"page_inside_a_line", "x{page}\n"},
    {"stray_closing_brace", "a } b\n"},
    {"bad_format_clause", "{format tabs x}\n"},
};

// Documents written from source files by the writer, named after the files.
bool AddSources(int count, char **paths, std::vector<std::pair<std::string, wmseeds::Doc>> &docs) {
#ifdef WORDMARC_SEEDS_FROM_SOURCES
  for (int i = 0; i < count; ++i) {
    std::ifstream in(paths[i], std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    const wmtool::writer::WriteResult written = wmtool::writer::WriteDocument(source);
    if (!in || !written.ok()) {
      std::fprintf(stderr, "%s:%d: %s\n", paths[i], written.errorLine, written.error.c_str());
      return false;
    }
    wmseeds::Doc doc;
    doc.bytes = written.bytes;
    docs.push_back({"source_" + fs::path(paths[i]).stem().string(), doc});
  }
  return true;
#else
  if (count != 0) std::fprintf(stderr, "built without the writer: sources are not read\n");
  (void)paths;
  (void)docs;
  return count == 0;
#endif
}

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [SOURCE.wms...]\n", argv[0]);
    return 2;
  }
  const fs::path session = fs::path(argv[1]) / "session_fuzzer";
  const fs::path hostile = fs::path(argv[1]) / "hostile_file_fuzzer";
  const fs::path decode = fs::path(argv[1]) / "decode_fuzzer";
  const fs::path differential = fs::path(argv[1]) / "differential_fuzzer";
  const fs::path writer = fs::path(argv[1]) / "writer_fuzzer";
  const fs::path pull = fs::path(argv[1]) / "pull_fuzzer";
  const fs::path charset = fs::path(argv[1]) / "charset_fuzzer";
  const fs::path html = fs::path(argv[1]) / "html_fuzzer";
  const fs::path exported = fs::path(argv[1]) / "export_fuzzer";
  const fs::path render = fs::path(argv[1]) / "render_fuzzer";
  for (const fs::path &dir :
       {session, hostile, decode, differential, writer, pull, charset, html, exported, render})
    fs::create_directories(dir);

  // The writer's target: the source files as they stand, and the lines above.
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    Write(writer, "source_" + fs::path(argv[i]).stem().string(),
          Bytes(source.begin(), source.end()));
  }
  for (const auto &[name, source] : kWriterSources)
    Write(writer, name, Bytes(source.begin(), source.end()));

  std::vector<std::pair<std::string, wmseeds::Doc>> docs = wmseeds::EdgeDocuments();
  docs.push_back({"paragraph", wmseeds::Paragraph()});
  docs.push_back({"memo", wmseeds::Memo()});
  docs.push_back({"memo_long", wmseeds::Memo(12)});
  docs.push_back({"look_ahead_escape3", wmseeds::LookAheadEscape3()});
  docs.push_back({"look_ahead_no_early_end", wmseeds::LookAheadNoEarlyEnd()});
  docs.push_back({"many_tabs", wmseeds::ManyTabs()});
  if (!AddSources(argc - 2, argv + 2, docs)) return 1;

  // Options of the session target: bit 0 stop at every break, bit 1 the
  // 64-bit path, bits 2-3 the buffer size, bit 4 restore onto a fresh block.
  const Bytes hostScript{Stop(kSave),       kGoOn,          Stop(kSection),
                         Stop(kRestore, 0), Stop(kSeek, 5), Stop(kForeignState, 3),
                         Stop(kSave),       Stop(kReopen),  Stop(kRestore, 1)};
  for (const auto &[name, doc] : docs) {
    Write(session, name + "-straight", SessionInput(0x00, {}, doc.bytes));
    Write(session, name + "-every_break", SessionInput(0x01 | 0x04 | 0x60, {}, doc.bytes));
    Write(session, name + "-host_actions",
          SessionInput(0x01 | 0x02 | 0x08 | 0x10 | 0xA0, hostScript, doc.bytes));
  }

  // The hostile file, on the documents that span several buffers.
  const std::pair<const char *, Hostile> behaviours[] = {
      {"reads_of_1_byte", {.flags = 0x02 | 0x20, .maxRead = 1}},         // 1 KB buffer
      {"reads_of_7_bytes_64bit", {.flags = 0x08 | 0x03, .maxRead = 7}},  // 2 KB buffer
      {"no_tell64_tell_off_by_1", {.flags = 0x10 | 0x20, .misc = 0x08}},
      {"read_3_fails", {.flags = 0x02, .failRead = 3}},
      {"reads_fail_from_2", {.flags = 0x02 | 0x80, .failRead = 2}},
      {"seek_0_fails", {.flags = 0x02 | 0x20, .failSeek = 0}},
      {"tell64_2_fails", {.flags = 0x0A | 0x20, .failTell = 2}},
      {"counts_overstated", {.flags = 0x02, .misc = 0x06}},
      {"positions_ignored", {.flags = 0x02, .misc = 0x20}},
      {"buffer_64k_sparse_tell_4g_off", {.flags = 0x06 | 0x40, .maxRead = 100, .misc = 0x18}},
      {"seeks_between_chunks", {.flags = 0x02, .script = {0x03, 0x01, 0x25, 0x07}}},
  };
  for (const auto &[name, doc] : docs) {
    if (doc.size() < 400) continue;  // the behaviours need several reads
    // The long documents under a few behaviours only, to keep the corpus small.
    const size_t every = doc.size() > 8000 ? 4 : 1;
    for (size_t i = 0; i < std::size(behaviours); i += every)
      Write(hostile, name + "-" + behaviours[i].first,
            HostileInput(behaviours[i].second, doc.bytes));
  }
  Write(hostile, "refused_block", HostileInput({.misc = 0xC0}, wmseeds::Paragraph().bytes));
  Write(hostile, "refused_lock", HostileInput({.misc = 0xC1}, wmseeds::Paragraph().bytes));

  // The fast and the differential target take the session target's layout,
  // and documents of a few kilobytes: the long ones in shorter versions.
  std::vector<std::pair<std::string, wmseeds::Doc>> shortDocs;
  for (const auto &named : docs)
    if (named.second.size() <= kShortDocument) shortDocs.push_back(named);
  shortDocs.push_back({"look_ahead_escape3_short", wmseeds::LookAheadEscape3(300)});
  shortDocs.push_back({"look_ahead_no_early_end_short", wmseeds::LookAheadNoEarlyEnd(20, 1500)});

  // Options of the fast target: bit 0 stop at every break, bit 1 the 64-bit
  // path, bits 2-3 the buffer size, bit 4 tab-stop and special routines
  // unregistered.  Its script bytes only stop or go on.
  const Bytes someStops{kGoOn, 1, 0x40, 0x80, 1, 0xC0, 1};
  for (const auto &[name, doc] : shortDocs) {
    Write(decode, name + "-one_chunk", SessionInput(0x00, {}, doc.bytes));
    Write(decode, name + "-every_break", SessionInput(0x01 | 0x04, {}, doc.bytes));
    Write(decode, name + "-some_breaks_64bit_sparse",
          SessionInput(0x02 | 0x08 | 0x10, someStops, doc.bytes));
  }

  // Options of the differential target: those of the fast one, then bits
  // 5-6 what the character routine does (1 seek back, 2 reopen attribute 2,
  // 3 both), bit 7 every 5th character instead of every 97th.
  for (const auto &[name, doc] : shortDocs) {
    Write(differential, name + "-every_break", SessionInput(0x01 | 0x04, {}, doc.bytes));
    Write(differential, name + "-host_actions",
          SessionInput(0x01 | 0x02 | 0x08, hostScript, doc.bytes));
    Write(differential, name + "-seeking_back", SessionInput(0x20 | 0x80, {}, doc.bytes));
    Write(differential, name + "-reopening_attribute2_every_break",
          SessionInput(0x01 | 0x40 | 0x0C, {}, doc.bytes));
  }

  // The pull interface: what is pulled and how, then the stream's ways.
  struct Pull {
    const char *name;
    uint8_t control, maxRead;
    uint16_t failRead;
    uint8_t lie, lieFrom;
  };
  const Pull pulls[] = {
      {"paragraphs", 0x00, 0, 0xFFFF, 0, 0},
      {"events", 0x01, 0, 0xFFFF, 0, 0},
      {"events_then_paragraphs_stop_raw", 0x02 | 0x08, 0, 0xFFFF, 0, 0},
      {"paragraphs_then_events_one_chunk", 0x03 | 0x04, 0, 0xFFFF, 0, 0},
      {"paragraphs_reads_of_3_checked", 0x0C | 0x40, 3, 0xFFFF, 0, 0},
      {"events_no_seek_no_tell", 0x01 | 0x10 | 0x20, 0, 0xFFFF, 0, 0},
      {"read_2_fails", 0x00, 0, 2, 0, 0},
      {"reads_fail_from_1_no_seek", 0x80 | 0x10, 0, 1, 0, 0},
      {"overlong_count", 0x00, 0, 0xFFFF, 1, 1},
      {"ends_early", 0x00, 100, 0xFFFF, 2, 2},
      {"seeks_fail", 0x08, 0, 0xFFFF, 3, 1},
      {"tells_off_by_one", 0x00, 0, 0xFFFF, 4, 0},
      {"tells_fail", 0x01, 0, 0xFFFF, 5, 1},
      {"places_half", 0x00, 0, 0xFFFF, 6, 0},
  };
  for (const auto &[name, doc] : shortDocs) {
    if (doc.size() < 200) continue;
    for (const Pull &p : pulls) {
      const Bytes head{p.control,
                       p.maxRead,
                       static_cast<uint8_t>(p.failRead >> 8),
                       static_cast<uint8_t>(p.failRead),
                       p.lie,
                       p.lieFrom,
                       0};
      Write(pull, name + "-" + p.name, head + doc.bytes);
    }
  }

  // The character sets: every byte, and UTF-8 right and wrong, in each set.
  Bytes everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<uint8_t>(b));
  const std::string mixed =
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC0\x80 \xED\xA0\x80 \xF4\x90\x80\x80 "
      "\xE2\x82 \xFF end";
  for (uint8_t set = 0; set < 8; ++set) {
    Write(charset, "set" + std::to_string(set) + "-every_byte", Bytes{set} + everyByte);
    Write(charset, "set" + std::to_string(set) + "-utf8",
          Bytes{set} + Bytes(mixed.begin(), mixed.end()));
  }

  // The converters: a set, a title with markup in it, (HTML) a policy, a document.
  const std::string title = "<b>A & B</b> \"quoted\" 'too' \xE9";
  const Bytes titleBytes(title.begin(), title.end());
  for (const auto &[name, doc] : shortDocs) {
    Write(html, name + "-one_chunk",
          Bytes{0, static_cast<uint8_t>(title.size())} + titleBytes + Bytes{1} + doc.bytes);
    Write(html, name + "-as_one_chunk_expanded_set2", Bytes{2, 0, 3 | 4} + doc.bytes);
    Write(exported, name + "-titled",
          Bytes{0, static_cast<uint8_t>(title.size())} + titleBytes + doc.bytes);
    Write(exported, name + "-set1", Bytes{1, 0} + doc.bytes);
  }

  // The renderer: the head, then the paper and the page image's width, and
  // its page.  Thumbnails, so that a run draws many pages a second.
  for (const auto &[name, doc] : shortDocs) {
    Write(render, name + "-a4_titled_125px",
          Bytes{0, static_cast<uint8_t>(title.size())} + titleBytes + Bytes{1 | 31 << 2, 0} +
              doc.bytes);
    Write(render, name + "-letter_set1_33px_page2", Bytes{1, 0, 2 | 8 << 2, 1} + doc.bytes);
  }
  return 0;
}
