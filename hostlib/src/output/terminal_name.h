// Names as a terminal or a log may show them: a name can hold any byte but
// "/" and NUL, and one holding escape sequences or a line break would
// clear the screen, set the window's title or forge a line.  Control
// characters are written as escapes, as `ls -b` does: C0 and DEL, C1 (also
// U+0080-U+009F in UTF-8), bytes that are no UTF-8, and the backslash.
#ifndef WORDMARC_HOST_OUTPUT_TERMINAL_NAME_H
#define WORDMARC_HOST_OUTPUT_TERMINAL_NAME_H

#include <string>
#include <string_view>

namespace wmhost {

std::string EscapeForTerminal(std::string_view text);

}  // namespace wmhost

#endif
