/* Prints a WordMARC document's paragraphs, pulled one at a time through the
 * host library: the text of each, and its indent and tab stops in columns.
 *
 *   print_paragraphs FILE [MODULE]
 */
#include <stdio.h>

#include "wordmarc_host.h"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s FILE [MODULE]\n", argv[0]);
    return 2;
  }
  wmh_error error;
  wmh_module *module = NULL;
  wmh_file *file = NULL;
  wmh_reader *reader = NULL;
  int status = wmh_module_load(argc == 3 ? argv[2] : NULL, &module, &error);
  if (status == WMH_OK) status = wmh_file_open(argv[1], &file, &error);
  if (status == WMH_OK) status = wmh_reader_open(module, file, NULL, &reader, &error);
  wmh_paragraph paragraph = WMH_PARAGRAPH_INIT;
  while (status == WMH_OK &&
         (status = wmh_reader_next_paragraph(reader, &paragraph, &error)) == WMH_OK) {
    printf("%3lld  indent %2d%s  |%s|", (long long)paragraph.index, paragraph.indent / 144,
           paragraph.page_break ? "  page break" : "", paragraph.text);
    for (size_t i = 0; i < paragraph.tab_stop_count; ++i) {
      const wmh_tab_stop *stop = &paragraph.tab_stops[i];
      printf("%s%d%s", i == 0 ? "  tabs " : " ", stop->position / 144,
             stop->kind == WMH_TAB_ALIGNED ? "." : "");
    }
    printf("\n");
  }
  wmh_reader_free(reader);
  wmh_file_free(file);
  wmh_module_free(module);
  if (status != WMH_END) {
    fprintf(stderr, "print_paragraphs: %s\n", error.message);
    return 1;
  }
  return 0;
}
