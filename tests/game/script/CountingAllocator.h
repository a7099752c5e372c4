#pragma once
// The script test program replaces the global operator new so that a test can
// count the heap allocations made while counting is on.
bool& CountingHeapAllocations();
int& CountedHeapAllocations();
