// Small helpers of the KS layer: accessors of the per-card objects, an overflow-checked
// multiplication and a pin's exact framing. Allocation, pool tags, lock guards and waits are in Runtime/.
#pragma once

#include <cstdint>

#include "Platform/Ks/ks_filter.h"

class CMixDevice;
class CCaptureDevice;
class CTolvaneAPI;

CMixDevice* get_device_context(KSDEVICE* device);
CCaptureDevice* get_capture_device(KSDEVICE* device);

// Whether the card was let go (pulled, or wedged): its device then refuses new capture and playback
// pins and their runs with STATUS_NO_SUCH_DEVICE.
bool card_let_go(const CTolvaneAPI* tolvane);

// a * b into out (32 bits); false when the product overflowed.
bool checked_multiply(uint32_t a, uint32_t b, uint32_t& out);

// Gives the pin its own copy of its descriptor and framing, asking for two frames of exactly
// `image_size` bytes; the KS edit's failure otherwise.
NTSTATUS set_exact_framing(PKSPIN pin, ULONG image_size);
