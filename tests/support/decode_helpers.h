// Shorthands for the decoder behaviour tests: the events of a whole
// document as one string, and the event strings of tab sets.
#ifndef WORDMARC_TESTS_DECODE_HELPERS_H
#define WORDMARC_TESTS_DECODE_HELPERS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_host.h"
#include "wordmarc_format.h"

namespace wmtest {

// How every chunk begins at the default spacing, without indent, open
// attributes or tab table.
inline const std::string kPlainStart = "spacing 3 240 0 0, property 13 0 0 0";

inline std::string Join(const std::vector<std::string> &events) {
  std::string text;
  for (size_t i = 0; i < events.size(); ++i) {
    if (i) text += ", ";
    text += events[i];
  }
  return text;
}

// Opens the document and reads it in one chunk (the host answers 0 at
// paragraph breaks and 1 at the end), then returns the events between the
// plain chunk start and the end-of-document break. When either frame is
// missing the test fails and the whole event list comes back instead.
inline std::string Body(const Doc &doc) {
  Session s(doc);
  EXPECT_EQ(s.Open(), WM_OK);
  EXPECT_EQ(s.Read(), WM_OK);
  const std::string all = s.recorder.Joined();
  const std::string head = kPlainStart;
  const std::string tail = "break 2 0";
  if (all == head + ", " + tail) return "";
  if (all.rfind(head + ", ", 0) != 0 || all.size() < head.size() + tail.size() + 4 ||
      all.compare(all.size() - tail.size() - 2, tail.size() + 2, ", " + tail) != 0) {
    ADD_FAILURE() << "chunk start or end of document missing in: " << all;
    return all;
  }
  return all.substr(head.size() + 2, all.size() - head.size() - tail.size() - 4);
}

// The document: a bare format record, then one record holding `content`.
inline std::string Body(const Bytes &content) { return Body(Doc().FormatRecord().Record(content)); }

inline std::string Stop(int kind, int alignChar, int twips) {
  return "tabstop " + std::to_string(kind) + " " + std::to_string(alignChar) + " " +
         std::to_string(SO_TAB_LEADER) + " " + std::to_string(twips);
}

// A tab set: begin, the stops in order, end.
inline std::string TabSet(const std::vector<std::string> &stops) {
  std::string text = "property 21 0 0 0";
  for (const std::string &s : stops) text += ", " + s;
  return text + ", property 23 0 0 0";
}

// A tab set of plain stops at the given document columns.
inline std::string PlainTabSet(const std::vector<int> &columns) {
  std::vector<std::string> stops;
  for (int c : columns) stops.push_back(Stop(SO_TAB_PLAIN, 0, c * wmformat::kTwipsPerColumn));
  return TabSet(stops);
}

}  // namespace wmtest

#endif
