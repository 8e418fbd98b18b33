// The compiled-in upper halves of the 8-bit character sets.
#ifndef WORDMARC_HOST_CHARSET_TABLES_H
#define WORDMARC_HOST_CHARSET_TABLES_H

namespace wmhost::tables {

extern const char16_t kCp437[128];
extern const char16_t kCp850[128];
extern const char16_t kCp1252[128];
extern const char16_t kMacRoman[128];

}  // namespace wmhost::tables

#endif
