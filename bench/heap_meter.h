// The heap high-water mark of a stretch of the program: heap_meter.cpp
// replaces malloc and its relatives for the whole process and counts the
// bytes in use.
#ifndef WORDMARC_BENCH_HEAP_METER_H
#define WORDMARC_BENCH_HEAP_METER_H

#include <cstdint>

namespace wmbench {

// Starts a measurement: the high-water mark is set to the bytes now in use.
void HeapMeterStart();
// The most bytes in use since HeapMeterStart, above what was in use then.
int64_t HeapMeterPeak();

}  // namespace wmbench

#endif
