/*
 * Tallies opens and closes as the sink calls arrive and flags those that do not pair up. The
 * callbacks share a few flags and a bit mask of open attributes; Report adds what is still open to
 * a copy of the tallies and gives the verdict, and BalanceText puts that into one line. A read's
 * return marks a chunk start, during which an attribute may be opened again without counting as a
 * mismatch, until content or a close arrives.
 */
#include "convert/balance.h"

namespace wmhost {
namespace {

// A code outside 0 to 31 has no bit: its opens and closes are counted, but it is never recorded as
// open, so each of its closes counts as not open.
uint32_t Bit(int32_t code) { return code >= 0 && code < 32 ? 1u << code : 0; }

void Name(std::string &out, uint64_t count, const char *what) {
  if (count == 0) return;
  out += out.empty() ? "" : ", ";
  out += std::to_string(count) + " " + what;
}

}  // namespace

void BalanceSink::StreamReadReturned(int32_t) {
  // After the end of the document a returning read cuts nothing off, so a region still open then
  // is reported as open at the end.
  if (ended_) return;
  // The module forgets a region it has not ended when a read stops.
  if (regionOpen_) ++counts_.regions_cut_by_stops;
  regionOpen_ = false;
  chunkStart_ = true;
}

void BalanceSink::TabStop(const TabStopRecord &) {
  chunkStart_ = false;
  if (!inTabSet_) ++counts_.tab_stops_outside_sets;
}

void BalanceSink::Break(int32_t type, int32_t, uint16_t, BreakKind) {
  chunkStart_ = false;
  if (type == SO_BREAK_END_OF_DOCUMENT) ended_ = true;  // whatever the answer
}

void BalanceSink::Property(int32_t selector, int32_t a, int32_t b, int32_t) {
  switch (selector) {
    case SO_PROPERTY_ATTRIBUTE:
      // An open leaves chunkStart_ set, so several attributes can be re-opened in a row after one
      // read.
      if (b == SO_ATTRIBUTE_OPEN) {
        ++counts_.attribute_opens;
        // A chunk start re-opens what the state records as open.
        if ((open_ & Bit(a)) != 0 && !chunkStart_) ++counts_.attribute_opens_while_open;
        open_ |= Bit(a);
      } else {
        chunkStart_ = false;
        ++counts_.attribute_closes;
        if ((open_ & Bit(a)) == 0) ++counts_.attribute_closes_not_open;
        open_ &= ~Bit(a);
      }
      return;
    case SO_PROPERTY_REGION:
      chunkStart_ = false;
      if (a == SO_REGION_BEGIN) {
        ++counts_.region_begins;
        // Regions do not nest: begin, begin, end counts one mismatch and leaves no region open.
        if (regionOpen_) ++counts_.region_begins_while_open;
        regionOpen_ = true;
      } else {
        ++counts_.region_ends;
        if (!regionOpen_) ++counts_.region_ends_not_begun;
        regionOpen_ = false;
      }
      return;
    case SO_PROPERTY_TAB_SET_BEGIN:
      ++counts_.tab_sets;
      // A second begin stands for the missing end of the first set, and the new set stays open.
      if (inTabSet_) ++counts_.tab_sets_not_ended;
      inTabSet_ = true;
      return;
    case SO_PROPERTY_TAB_SET_END:
      ++counts_.tab_set_ends;
      if (!inTabSet_) ++counts_.tab_set_ends_not_begun;
      inTabSet_ = false;
      return;
    // Returning here skips the reset below, so attributes re-opened after the indent are still
    // expected.
    case SO_PROPERTY_INDENT: return;  // part of a chunk start, like the spacing before it
  }
  chunkStart_ = false;
}

// Works on a copy, so it can be called during a run, and more than once, without counting an open
// tab set twice.
wmh_balance BalanceSink::Report() const {
  wmh_balance r = counts_;
  r.attributes_open_at_end = open_;
  r.region_open_at_end = regionOpen_ ? 1 : 0;
  if (inTabSet_) ++r.tab_sets_not_ended;
  const bool balanced = r.attribute_closes_not_open == 0 && r.attribute_opens_while_open == 0 &&
                        r.attributes_open_at_end == 0 && r.region_ends_not_begun == 0 &&
                        r.region_begins_while_open == 0 && r.regions_cut_by_stops == 0 &&
                        r.region_open_at_end == 0 && r.tab_set_ends_not_begun == 0 &&
                        r.tab_sets_not_ended == 0 && r.tab_stops_outside_sets == 0;
  r.balanced = balanced ? 1 : 0;
  return r;
}

std::string BalanceText(const wmh_balance &b) {
  std::string mismatches;
  Name(mismatches, b.attribute_closes_not_open, "attribute closes without an open");
  Name(mismatches, b.attribute_opens_while_open, "attribute opens of an open attribute");
  int openAtEnd = 0;
  // Each turn clears the lowest set bit: binary 10100 becomes 10000, then 0, which makes two
  // attributes.
  for (uint32_t bits = b.attributes_open_at_end; bits != 0; bits &= bits - 1) ++openAtEnd;
  Name(mismatches, openAtEnd, "attributes open at the end");
  Name(mismatches, b.region_ends_not_begun, "region ends without a begin");
  Name(mismatches, b.region_begins_while_open, "region begins inside a region");
  Name(mismatches, b.regions_cut_by_stops, "regions cut off by a stop");
  Name(mismatches, b.region_open_at_end, "region open at the end");
  Name(mismatches, b.tab_set_ends_not_begun, "tab set ends without a begin");
  Name(mismatches, b.tab_sets_not_ended, "tab sets not ended");
  Name(mismatches, b.tab_stops_outside_sets, "tab stops outside a set");
  std::string text = b.balanced ? "balanced: " : "unbalanced: ";
  text += std::to_string(b.attribute_opens) + " attribute opens, " +
          std::to_string(b.attribute_closes) + " closes; " + std::to_string(b.region_begins) +
          " region begins, " + std::to_string(b.region_ends) + " ends; " +
          std::to_string(b.tab_sets) + " tab sets, " + std::to_string(b.tab_set_ends) + " ends";
  if (!mismatches.empty()) text += "; " + mismatches;
  return text;
}

}  // namespace wmhost
