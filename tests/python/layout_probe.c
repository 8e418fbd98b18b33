/* Prints the size of each struct the Python package hands across and the
 * offset of each field, so that its ctypes declarations can be checked
 * against the header the library was built with. */
#include <stddef.h>
#include <stdio.h>

#include "wordmarc.h" /* the module's numbers the package uses (WM_OK, SO_*) */
#include "wordmarc_host.h"

/* The # operator turns the argument into text exactly as written, so the printed name cannot drift
   from the type measured; a type T of 16 bytes prints "T 16". sizeof yields a size_t, hence %zu. */
#define SIZE(type) printf("%s %zu\n", #type, sizeof(type))
/* The dot in the printed name tells a field line from a size line. offsetof counts bytes from the
   start of the struct, padding included, so a first member prints 0 and an 8-byte aligned pointer
   after a 4-byte int prints 8, not 4. A field renamed or removed in the header stops the build
   here. */
#define FIELD(type, field) printf("%s.%s %zu\n", #type, #field, offsetof(type, field))

/* Takes no input and prints a fixed sequence, each struct's size followed by its fields. The
   numbers hold only for the compiler settings and target this was built with: a member after a
   single leading pointer sits at 8 on common 64-bit targets and at 4 on 32-bit ones. Build it for
   the same target as the library. */
int main(void) {
  /* The size is printed besides the offsets because it also covers padding after the last field,
     which no offset shows. */
  SIZE(wmh_error);
  FIELD(wmh_error, code);
  FIELD(wmh_error, message);

  SIZE(wmh_module_identity);
  FIELD(wmh_module_identity, module_id);
  FIELD(wmh_module_identity, format_id);
  FIELD(wmh_module_identity, format_name);
  FIELD(wmh_module_identity, build_stamp);

  SIZE(wmh_event);
  /* An offset tells where a field starts, not its type or signedness. When a field's type changes
     in the header, compare the ctypes type by hand as well, since the numbers can stay the same if
     padding absorbs the change. */
  FIELD(wmh_event, routine);
  FIELD(wmh_event, arg_count);
  FIELD(wmh_event, args);
  FIELD(wmh_event, chars);
  FIELD(wmh_event, char_count);
  FIELD(wmh_event, answer);
  FIELD(wmh_event, break_kind);
  FIELD(wmh_event, result);
  FIELD(wmh_event, position);

  SIZE(wmh_balance);
  FIELD(wmh_balance, attribute_opens);
  FIELD(wmh_balance, attributes_open_at_end);
  FIELD(wmh_balance, region_begins);
  FIELD(wmh_balance, region_open_at_end);
  FIELD(wmh_balance, tab_sets);
  FIELD(wmh_balance, tab_stops_outside_sets);
  FIELD(wmh_balance, balanced);

  SIZE(wmh_run_result);
  /* As for the other fields, this is the place of struct_size within the struct, not a value
     stored in it; the byte count is on the line above. */
  FIELD(wmh_run_result, struct_size);
  FIELD(wmh_run_result, open_result);
  FIELD(wmh_run_result, reads);
  FIELD(wmh_run_result, paragraphs);
  FIELD(wmh_run_result, page_breaks);
  FIELD(wmh_run_result, first_bad_call);
  FIELD(wmh_run_result, balance);

  /* A field added to a struct needs its own FIELD line here, as nothing lists the fields left out.
     One inserted in the middle shows up anyway when it shifts the offsets after it. */
  SIZE(wmh_convert_options);
  FIELD(wmh_convert_options, struct_size);
  FIELD(wmh_convert_options, format);
  FIELD(wmh_convert_options, expand_tabs);
  FIELD(wmh_convert_options, charset);
  FIELD(wmh_convert_options, title);
  FIELD(wmh_convert_options, policy);
  FIELD(wmh_convert_options, flags);

  SIZE(wmh_render_options);
  FIELD(wmh_render_options, struct_size);
  FIELD(wmh_render_options, paper);
  FIELD(wmh_render_options, charset);
  FIELD(wmh_render_options, title);
  FIELD(wmh_render_options, page);
  FIELD(wmh_render_options, width);

  SIZE(wmh_identity);
  FIELD(wmh_identity, open_result);
  FIELD(wmh_identity, is_document);
  FIELD(wmh_identity, size);
  FIELD(wmh_identity, paragraphs);
  FIELD(wmh_identity, page_breaks);

  SIZE(wmh_reader_options);
  FIELD(wmh_reader_options, charset);
  FIELD(wmh_reader_options, policy);
  FIELD(wmh_reader_options, check);

  /* In C an array steps by the size of its element, so a wrong size misplaces every element after
     the first: at 12 bytes each, element 2 starts at byte 24. */
  SIZE(wmh_text_run);
  FIELD(wmh_text_run, offset);
  FIELD(wmh_text_run, length);
  FIELD(wmh_text_run, style);

  SIZE(wmh_tab_stop);
  FIELD(wmh_tab_stop, kind);
  FIELD(wmh_tab_stop, position);
  FIELD(wmh_tab_stop, align_byte);
  FIELD(wmh_tab_stop, align_char);
  FIELD(wmh_tab_stop, leader_char);

  SIZE(wmh_paragraph);
  FIELD(wmh_paragraph, struct_size);
  FIELD(wmh_paragraph, index);
  FIELD(wmh_paragraph, text);
  FIELD(wmh_paragraph, text_size);
  FIELD(wmh_paragraph, runs);
  FIELD(wmh_paragraph, run_count);
  FIELD(wmh_paragraph, tab_stops);
  FIELD(wmh_paragraph, tab_stop_count);
  FIELD(wmh_paragraph, indent);
  FIELD(wmh_paragraph, spacing);
  FIELD(wmh_paragraph, end);
  FIELD(wmh_paragraph, page_break);

  SIZE(wmh_event_batch);
  FIELD(wmh_event_batch, struct_size);
  FIELD(wmh_event_batch, codes);
  FIELD(wmh_event_batch, capacity);
  FIELD(wmh_event_batch, calls);
  FIELD(wmh_event_batch, call_capacity);
  FIELD(wmh_event_batch, count);
  FIELD(wmh_event_batch, call_count);
  FIELD(wmh_event_batch, first_call);
  FIELD(wmh_event_batch, numbers_restarted);

  /* The first three names match wmh_text_run, but the types are separate, so a change to one does
     not carry over to the other. */
  SIZE(wmh_batch_run);
  FIELD(wmh_batch_run, offset);
  FIELD(wmh_batch_run, length);
  FIELD(wmh_batch_run, style);
  FIELD(wmh_batch_run, char_offset);
  FIELD(wmh_batch_run, char_length);

  /* Where wmh_paragraph has text, runs and tab_stops, this type has text_offset, first_run and
     first_tab_stop, so the two need separate declarations despite the names they share. */
  SIZE(wmh_batch_paragraph);
  FIELD(wmh_batch_paragraph, index);
  FIELD(wmh_batch_paragraph, text_offset);
  FIELD(wmh_batch_paragraph, text_size);
  FIELD(wmh_batch_paragraph, text_start);
  FIELD(wmh_batch_paragraph, text_length);
  FIELD(wmh_batch_paragraph, first_run);
  FIELD(wmh_batch_paragraph, run_count);
  FIELD(wmh_batch_paragraph, first_tab_stop);
  FIELD(wmh_batch_paragraph, tab_stop_count);
  FIELD(wmh_batch_paragraph, indent);
  FIELD(wmh_batch_paragraph, spacing);
  FIELD(wmh_batch_paragraph, end);
  FIELD(wmh_batch_paragraph, page_break);
  FIELD(wmh_batch_paragraph, left_margin);
  FIELD(wmh_batch_paragraph, right_margin);

  /* Easily confused with wmh_batch_paragraph above: the word order is the only difference in the
     names, but the layouts are distinct. */
  SIZE(wmh_paragraph_batch);
  FIELD(wmh_paragraph_batch, struct_size);
  FIELD(wmh_paragraph_batch, max_paragraphs);
  FIELD(wmh_paragraph_batch, paragraphs);
  FIELD(wmh_paragraph_batch, paragraph_count);
  FIELD(wmh_paragraph_batch, text);
  FIELD(wmh_paragraph_batch, text_size);
  FIELD(wmh_paragraph_batch, runs);
  FIELD(wmh_paragraph_batch, run_count);
  FIELD(wmh_paragraph_batch, tab_stops);
  FIELD(wmh_paragraph_batch, tab_stop_count);

  SIZE(wmh_buffer);
  FIELD(wmh_buffer, data);
  FIELD(wmh_buffer, size);

  SIZE(wmh_stream);
  FIELD(wmh_stream, context);
  FIELD(wmh_stream, read);
  FIELD(wmh_stream, seek);
  FIELD(wmh_stream, tell);
  FIELD(wmh_stream, close);

  SIZE(wmh_file_id);
  FIELD(wmh_file_id, device);
  FIELD(wmh_file_id, inode);

  SIZE(wmh_output_options);
  FIELD(wmh_output_options, struct_size);
  FIELD(wmh_output_options, flags);
  FIELD(wmh_output_options, new_mode);
  FIELD(wmh_output_options, below);
  FIELD(wmh_output_options, protect);
  FIELD(wmh_output_options, protect_count);

  /* Constants the package spells out. */
#define CONSTANT(name) printf("= %s %ld\n", #name, (long)(name))
  /* The macro's leading "= " marks a constant, so a name N with value 5 prints "= N 5". The cast
     to long lets enumerators and integer macros share one format; a value has to fit a long, which
     is 32 bits on Windows. */
  CONSTANT(WMH_OK);
  CONSTANT(WMH_END);
  CONSTANT(WMH_ERR_ARGUMENT);
  CONSTANT(WMH_ERR_NO_MEMORY);
  CONSTANT(WMH_ERR_MODULE);
  CONSTANT(WMH_ERR_FILE);
  CONSTANT(WMH_ERR_NOT_A_DOCUMENT);
  CONSTANT(WMH_ERR_OUTPUT);
  CONSTANT(WMH_EVENT_CALL_BASE);
  CONSTANT(WMH_ERR_STATE);
  CONSTANT(WMH_ERR_UNSUPPORTED);
  CONSTANT(WMH_ERR_STOPPED);
  CONSTANT(WMH_MESSAGE_SIZE);
  CONSTANT(WMH_BREAK_PARAGRAPH);
  CONSTANT(WMH_BREAK_PAGE);
  CONSTANT(WMH_BREAK_END_OF_DOCUMENT);
  CONSTANT(WMH_BREAK_UNKNOWN);
  CONSTANT(WMH_CALL_STREAM_OPEN);
  CONSTANT(WMH_CALL_STREAM_READ);
  CONSTANT(WMH_FORMAT_TEXT);
  CONSTANT(WMH_FORMAT_HTML);
  CONSTANT(WMH_FORMAT_EVENTS);
  CONSTANT(WMH_FORMAT_ODT);
  CONSTANT(WMH_FORMAT_DOCX);
  CONSTANT(WMH_FORMAT_PDF);
  CONSTANT(WMH_FORMAT_PNG);
  CONSTANT(WMH_PAPER_DEFAULT);
  CONSTANT(WMH_PAPER_A4);
  CONSTANT(WMH_PAPER_LETTER);
  CONSTANT(WMH_POLICY_DEFAULT);
  CONSTANT(WMH_STYLE_REGION);
  CONSTANT(SO_EMIT_CHAR);
  CONSTANT(SO_EMIT_BREAK);
  CONSTANT(SO_TAB_PLAIN);
  CONSTANT(SO_TAB_ALIGNED);
  CONSTANT(SO_ATTRIBUTE_BOLD);
  CONSTANT(SO_ATTRIBUTE_UNDERLINE);
  CONSTANT(SO_ATTRIBUTE_ITALIC);
  CONSTANT(SO_ATTRIBUTE_RAISED);
  CONSTANT(SO_ATTRIBUTE_LOWERED);
  CONSTANT(SO_ATTRIBUTE_OUTLINED);
  /* Printed apart from WMH_OK, so the package need not assume that the two result families share
     their numbers. */
  CONSTANT(WM_OK);
  CONSTANT(WM_OPEN_NOT_A_DOCUMENT);
  CONSTANT(WMH_OUTPUT_NO_FINAL_LINK);
  CONSTANT(WMH_OUTPUT_MAKE_FOLDERS);
  CONSTANT(WMH_OUTPUT_SWEEP);
  CONSTANT(WMH_READ_LIMIT_DEFAULT);
  /* Layout lines resume after the constants, so tell the kinds of line apart by the "= " prefix
     and the dot, not by their position in the output. */
  SIZE(wmh_verdict);
  FIELD(wmh_verdict, struct_size);
  FIELD(wmh_verdict, kind);
  FIELD(wmh_verdict, reason);
  FIELD(wmh_verdict, offset);
  FIELD(wmh_verdict, open_result);
  FIELD(wmh_verdict, size);
  FIELD(wmh_verdict, paragraphs);
  FIELD(wmh_verdict, page_breaks);
  FIELD(wmh_verdict, word);
  FIELD(wmh_verdict, detail);
  FIELD(wmh_verdict, text);

  SIZE(wmh_buffer);
  FIELD(wmh_buffer, data);
  FIELD(wmh_buffer, size);

  SIZE(wmh_batch_options);
  FIELD(wmh_batch_options, format);
  FIELD(wmh_batch_options, skip_existing);
  FIELD(wmh_batch_options, output_folder);

  SIZE(wmh_batch_entry);
  FIELD(wmh_batch_entry, input);
  FIELD(wmh_batch_entry, output);
  FIELD(wmh_batch_entry, reason);
  FIELD(wmh_batch_entry, status);
  FIELD(wmh_batch_entry, replaces);
  FIELD(wmh_batch_entry, bytes);

  SIZE(wmh_file_id);
  FIELD(wmh_file_id, device);
  FIELD(wmh_file_id, inode);

  /* Shares output_folder by name with wmh_batch_options, and protect, protect_count and flags with
     wmh_output_options; take the offsets from this type's own lines. */
  SIZE(wmh_batch_writing_options);
  FIELD(wmh_batch_writing_options, output_folder);
  FIELD(wmh_batch_writing_options, protect);
  FIELD(wmh_batch_writing_options, protect_count);
  FIELD(wmh_batch_writing_options, flags);

  SIZE(wmh_batch_record);
  FIELD(wmh_batch_record, status);
  FIELD(wmh_batch_record, judged);
  FIELD(wmh_batch_record, bytes);
  FIELD(wmh_batch_record, line);
  FIELD(wmh_batch_record, reason);
  FIELD(wmh_batch_record, warning);
  FIELD(wmh_batch_record, verdict);
  FIELD(wmh_batch_record, has_written);
  FIELD(wmh_batch_record, written);

  SIZE(wmh_output_options);
  FIELD(wmh_output_options, flags);
  FIELD(wmh_output_options, new_mode);
  FIELD(wmh_output_options, below);
  FIELD(wmh_output_options, protect);
  FIELD(wmh_output_options, protect_count);

  /* Nothing is compared here, so a zero exit status does not say that the declarations match; that
     is for the reader of the output to decide. */
  return 0;
}
