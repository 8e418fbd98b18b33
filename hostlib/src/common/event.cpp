/*
 * Builders at the end pack one output-routine call, or one open or read result, into a wmh_event;
 * the functions before them turn such a record into JSON lines or check its arguments.
 * EventRecordSink calls the builders from its overrides and passes the record to its Event method.
 * The argument positions link the two halves: the order a builder stores them in is the order they
 * are printed in and the order ArgumentProblem indexes them by, so a change to one must be matched
 * in the other. No state is kept between calls.
 */
#include "common/event.h"

#include <charconv>

namespace wmhost {
namespace {

void AppendNumber(std::string &out, int64_t value) {
  // An int64_t needs at most 20 characters with its sign, so to_chars cannot run out of room and
  // its error code is not read. It writes no terminating NUL, hence the append by range.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Leaves the JSON object open after the argument list, so that a caller can add a field before it
// writes the closing brace and newline. The name is written unescaped, which works because
// EventName returns only plain letters or "?". A count of 0 gives "args":[].
void AppendCall(std::string &out, const char *name, const int32_t *args, int count) {
  out += "{\"call\":\"";
  out += name;
  out += "\",\"args\":[";
  for (int i = 0; i < count; ++i) {
    if (i != 0) out.push_back(',');
    AppendNumber(out, args[i]);
  }
  out.push_back(']');
}

bool OneOf(int32_t v, std::initializer_list<int32_t> allowed) {
  for (int32_t a : allowed) {
    if (v == a) return true;
  }
  return false;
}

}  // namespace

const char *EventName(int32_t routine) {
  switch (routine) {
    case SO_EMIT_CHAR: return "SOEmitChar";
    case SO_EMIT_SPECIAL: return "SOEmitSpecial";
    case SO_EMIT_TAB_STOP: return "SOEmitTabStop";
    case SO_EMIT_BREAK: return "SOEmitBreak";
    case SO_DECLARE_SECTION: return "SODeclareSection";
    case SO_REPORT_FAILURE: return "SOReportFailure";
    case SO_SET_SPACING: return "SOSetSpacing";
    case SO_SET_PROPERTY: return "SOSetProperty";
    case WMH_CALL_STREAM_OPEN: return "VwStreamOpen";
    case WMH_CALL_STREAM_READ: return "VwStreamRead";
  }
  return "?";
}

void AppendEventLines(std::string &out, const wmh_event &e) {
  const char *name = EventName(e.routine);
  switch (e.routine) {
    case WMH_CALL_STREAM_OPEN:
    case WMH_CALL_STREAM_READ:
      out += "{\"call\":\"";
      out += name;
      out += "\",\"result\":";
      AppendNumber(out, e.result);
      out += "}\n";
      return;
    case SO_EMIT_CHAR:
      // A run is split back into one line per character: chars {72, 105} gives a line with [72]
      // and a line with [105], and a count of 0 gives none. Without a chars pointer the record is
      // printed from args like other calls.
      if (e.chars != nullptr) {
        for (size_t i = 0; i < e.char_count; ++i) {
          AppendCall(out, name, &e.chars[i], 1);
          out += "}\n";
        }
        return;
      }
      break;
    case SO_EMIT_BREAK:
      AppendCall(out, name, e.args, e.arg_count);
      out += ",\"answer\":";
      AppendNumber(out, e.answer);
      out += "}\n";
      return;
  }
  AppendCall(out, name, e.args, e.arg_count);
  out += "}\n";
}

const char *ArgumentProblem(const wmh_event &e) {
  const int32_t *a = e.args;
  switch (e.routine) {
    case SO_EMIT_CHAR:
      for (size_t i = 0; i < e.char_count; ++i) {
        if (e.chars[i] < 0 || e.chars[i] > SO_CHAR_PAST_END) return "a character beyond 16 bits";
      }
      return nullptr;
    case SO_EMIT_SPECIAL:
      return OneOf(a[0], {SO_SPECIAL_TAB, SO_SPECIAL_BYTE7, SO_SPECIAL_ESCAPE3, SO_SPECIAL_BYTE6,
                          SO_SPECIAL_BYTE5})
                 ? nullptr
                 : "an unknown special code";
    // Arguments are kind, alignment character, leader and position, as TabStopEvent stores them;
    // the position is not checked. The first mismatch decides the message, so a plain stop with
    // alignment character 300 is reported for having one, not for its range.
    case SO_EMIT_TAB_STOP:
      if (!OneOf(a[0], {SO_TAB_PLAIN, SO_TAB_ALIGNED})) return "an unknown tab-stop kind";
      if (a[2] != SO_TAB_LEADER) return "a leader other than the space";
      if (a[0] == SO_TAB_PLAIN && a[1] != 0) return "an alignment character on a plain stop";
      if (a[1] < 0 || a[1] > 255) return "an alignment character beyond a byte";
      return nullptr;
    case SO_EMIT_BREAK:
      if (!OneOf(a[0], {SO_BREAK_PARAGRAPH, SO_BREAK_END_OF_DOCUMENT}))
        return "an unknown break type";
      return a[1] == 0 ? nullptr : "a break whose second argument is not 0";
    case SO_DECLARE_SECTION:
      return a[0] == 0 && a[1] == 0 && a[2] == 0 ? nullptr : "a section other than 0, 0, 0";
    case SO_REPORT_FAILURE:
      return a[0] == SO_FAILURE_SPACING_UNREADABLE ? nullptr : "an unknown failure code";
    // The twips in a[1] may have any value.
    case SO_SET_SPACING:
      return a[0] == SO_SPACING_TWIPS && a[2] == 0 && a[3] == 0 ? nullptr
                                                                : "a spacing call of another mode";
    case SO_SET_PROPERTY:
      // Tested ahead of the selector, so a nonzero fourth argument is reported even when the
      // selector is unknown too.
      if (a[3] != 0) return "a property whose fourth argument is not 0";
      switch (a[0]) {
        case SO_PROPERTY_ATTRIBUTE:
          if (!OneOf(a[1], {SO_ATTRIBUTE_BOLD, SO_ATTRIBUTE_UNDERLINE, SO_ATTRIBUTE_ITALIC,
                            SO_ATTRIBUTE_RAISED, SO_ATTRIBUTE_LOWERED, SO_ATTRIBUTE_OUTLINED})) {
            return "an unknown attribute code";
          }
          return OneOf(a[2], {SO_ATTRIBUTE_OPEN, SO_ATTRIBUTE_CLOSE})
                     ? nullptr
                     : "an attribute neither opened nor closed";
        case SO_PROPERTY_REGION:
          return OneOf(a[1], {SO_REGION_BEGIN, SO_REGION_END}) && a[2] == 0
                     ? nullptr
                     : "an unknown region call";
        case SO_PROPERTY_INDENT:
          return a[2] == 0 ? nullptr : "an indent whose third argument is not 0";
        case SO_PROPERTY_TAB_SET_BEGIN:
        case SO_PROPERTY_TAB_SET_END:
          return a[1] == 0 && a[2] == 0 ? nullptr : "a tab set call with arguments";
      }
      return "an unknown property selector";
  }
  // Stream results and unlisted routines get here and count as having no problem.
  return nullptr;
}

wmh_event CallEvent(int32_t routine, int32_t argCount, int32_t a, int32_t b, int32_t c, int32_t d) {
  wmh_event e{};
  e.routine = routine;
  e.arg_count = argCount;
  e.args[0] = a;
  e.args[1] = b;
  e.args[2] = c;
  e.args[3] = d;
  e.position = -1;
  return e;
}

wmh_event CharsEvent(const int32_t *chars, size_t count) {
  // The first character is copied to args as well; an empty run stores 0 there, so chars is not
  // read. The record only borrows the array, which a sink may use only during the Characters call,
  // so it must be consumed before that call returns.
  wmh_event e = CallEvent(SO_EMIT_CHAR, 1, count != 0 ? chars[0] : 0);
  e.chars = chars;
  e.char_count = count;
  return e;
}

wmh_event TabStopEvent(const TabStopRecord &s) {
  return CallEvent(SO_EMIT_TAB_STOP, 4, s.kind, s.alignChar, s.leaderChar, s.tabPosition);
}

wmh_event BreakEvent(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) {
  wmh_event e = CallEvent(SO_EMIT_BREAK, 2, type, zero);
  e.answer = answer;
  // The cast relies on the static_asserts in sink.h that tie the BreakKind numbers to WMH_BREAK_*.
  e.break_kind = static_cast<int32_t>(kind);
  return e;
}

wmh_event ResultEvent(int32_t call, int32_t result) {
  wmh_event e = CallEvent(call, 0);
  e.result = result;
  return e;
}

}  // namespace wmhost
