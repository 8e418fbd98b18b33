/*
 * Turns each callback into one line of JSON appended to out_, which comes from the Sink base. Call
 * and EmitBreak share Args for the argument list, while Result writes lines without one.
 */
#include "events_sink.h"

namespace wmtool {
namespace {

void Args(std::string &out, std::initializer_list<int64_t> args) {
  out += "\"args\":[";
  bool first = true;
  for (int64_t a : args) {
    if (!first) out.push_back(',');
    first = false;
    out += std::to_string(a);
  }
  out.push_back(']');
}

}  // namespace

// The name is copied in unescaped, so it must need no JSON escaping.
void EventsSink::Call(const char *name, std::initializer_list<int64_t> args) {
  out_ += "{\"call\":\"";
  out_ += name;
  out_ += "\",";
  Args(out_, args);
  out_ += "}\n";
}

void EventsSink::EmitBreak(int32_t type, int32_t zero, uint16_t answer, BreakKind) {
  out_ += "{\"call\":\"SOEmitBreak\",";
  Args(out_, {type, zero});
  out_ += ",\"answer\":" + std::to_string(answer) + "}\n";
}

void EventsSink::Result(const char *name, int32_t result) {
  out_ += "{\"call\":\"";
  out_ += name;
  out_ += "\",\"result\":" + std::to_string(result) + "}\n";
}

}  // namespace wmtool
