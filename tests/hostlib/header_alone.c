/* A host program with names of its own that the module's header also uses:
 * it builds with wordmarc_host.h, which must bring none of them. */
#include <string.h>

#include "wordmarc_host.h"

static const char *version = "the program's own version";
typedef struct FileInfo {
  const char *name;
} FileInfo;
typedef struct InputStream InputStream;
typedef int HostFile, ProcBlock, RoutineTable, WmSavedState, WmOverlayId;
enum { SO_TAB_PLAIN = 7, SO_EMIT_CHAR = 9, WM_OK = 11 };

int main(void) {
  FileInfo info = {"memo.wm"};
  wmh_paragraph paragraph = WMH_PARAGRAPH_INIT;
  wmh_convert_options options = WMH_CONVERT_OPTIONS_INIT;
  HostFile own = SO_TAB_PLAIN + SO_EMIT_CHAR + WM_OK;
  options.format = WMH_FORMAT_HTML;
  if (paragraph.struct_size != sizeof paragraph || options.struct_size != sizeof options) return 1;
  if (WMH_TAB_ALIGNED != 4 || WMH_SO_EMIT_TAB_STOP != 4 || own != 27) return 1;
  return strcmp(version, "the program's own version") == 0 &&
                 strcmp(wmh_version(), WMH_VERSION) == 0 && info.name[0] == 'm'
             ? 0
             : 1;
}
