// Small helpers of the KS layer: accessors of the per-card objects and an overflow-checked
// multiplication. Allocation, pool tags, lock guards and waits are in Runtime/.
#pragma once

#include <cstdint>

struct KSDEVICE;
class CMixDevice;
class CCaptureDevice;

CMixDevice* get_device_context(KSDEVICE* device);
CCaptureDevice* get_capture_device(KSDEVICE* device);

// a * b into out (32 bits); false when the product overflowed.
bool checked_multiply(uint32_t a, uint32_t b, uint32_t& out);
