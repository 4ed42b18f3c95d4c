#pragma once

#include <cstddef>

// Heap use of a benchmark program, whoever allocates (Qt's containers use malloc, not operator new):
// HeapCounter.cpp puts its own malloc, calloc, realloc and free in front of the C library's.
namespace heap {
std::size_t liveBytes();
// The most bytes alive at once since the last reset, and how many allocations were made.
std::size_t peakBytes();
long long allocations();
void resetPeak();
}  // namespace heap
