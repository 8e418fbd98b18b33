// Counts the opens and closes of attributes, regions and tab sets a sink
// receives and says whether they balance.
#ifndef WORDMARC_HOST_BALANCE_H
#define WORDMARC_HOST_BALANCE_H

#include <string>

#include "common/sink.h"
#include "wordmarc_host.h"

namespace wmhost {

class BalanceSink : public Sink {
 public:
  void StreamReadReturned(int32_t result) override;
  void Characters(const int32_t *, size_t) override { chunkStart_ = false; }
  void Special(int32_t) override { chunkStart_ = false; }
  void TabStop(const TabStopRecord &stop) override;
  void Break(int32_t type, int32_t zero, uint16_t answer, BreakKind kind) override;
  void Spacing(int32_t, int32_t, int32_t, int32_t) override { chunkStart_ = false; }
  void Property(int32_t selector, int32_t a, int32_t b, int32_t c) override;

  // The counts so far, and whether what is still open at this point balances.
  wmh_balance Report() const;

 private:
  wmh_balance counts_{};
  uint32_t open_ = 0;  // bit 1 << code per open attribute
  bool regionOpen_ = false;
  bool inTabSet_ = false;
  bool chunkStart_ = false;  // a read has just begun: re-opens are expected
  bool ended_ = false;
};

// "balanced: ..." or "unbalanced: ..." naming each mismatch.
std::string BalanceText(const wmh_balance &balance);

// Hands every call to two sinks.
class TeeSink : public Sink {
 public:
  TeeSink(Sink &first, Sink &second) : a_(first), b_(second) {}
  void StreamOpened(int32_t r) override { a_.StreamOpened(r), b_.StreamOpened(r); }
  void StreamReadReturned(int32_t r) override {
    a_.StreamReadReturned(r), b_.StreamReadReturned(r);
  }
  void Characters(const int32_t *c, size_t n) override { a_.Characters(c, n), b_.Characters(c, n); }
  void Special(int32_t code) override { a_.Special(code), b_.Special(code); }
  void TabStop(const TabStopRecord &s) override { a_.TabStop(s), b_.TabStop(s); }
  void Break(int32_t t, int32_t z, uint16_t answer, BreakKind k) override {
    a_.Break(t, z, answer, k), b_.Break(t, z, answer, k);
  }
  void Section(int32_t x, int32_t y, int32_t z) override {
    a_.Section(x, y, z), b_.Section(x, y, z);
  }
  void Failure(int32_t code) override { a_.Failure(code), b_.Failure(code); }
  void Spacing(int32_t m, int32_t t, int32_t x, int32_t y) override {
    a_.Spacing(m, t, x, y), b_.Spacing(m, t, x, y);
  }
  void Property(int32_t s, int32_t x, int32_t y, int32_t z) override {
    a_.Property(s, x, y, z), b_.Property(s, x, y, z);
  }
  void Finish() override { a_.Finish(), b_.Finish(); }
  bool Failed() const override { return a_.Failed() || b_.Failed(); }

 private:
  Sink &a_;
  Sink &b_;
};

}  // namespace wmhost

#endif
