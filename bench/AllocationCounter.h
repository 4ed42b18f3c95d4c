#pragma once

// Every operator new of a benchmark program is counted (AllocationCounter.cpp replaces the global one), so
// that a benchmark can say how many allocations a step made. C libraries allocate with malloc and are not
// counted.
long long allocationCount();
