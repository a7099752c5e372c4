#pragma once
// What scripts and the free camera read of one input device (a gamepad
// index 0..3) or of all four together: per-control edges, values and held
// time, and the pad's own fields, by query number 0..15. Main thread only.
#include <cstdint>

// The device's value of query q for control c. A device outside 0..3 reads
// 0.0 and changes nothing, but query 10 still gives the device and query 12
// -1.0; query 7 below 0 gives the least idle time of the four pads.
float GetInputDeviceValue(int32_t device, int32_t query, int32_t control);
// Query 7 once for all pads; every other query summed over pads 0 to 3.
float SumInputDeviceValues(int32_t query, int32_t control);
// A device of 0 or more read alone, a negative one summed over the four.
float GetControllerInputValue(int32_t query, int32_t control, int32_t device);

// True on the frame the pad's idle countdown stands at its start value (the
// configured idle timeout in ticks); never while that is 0.
bool IsBatteryLowPulse(int32_t pad);
