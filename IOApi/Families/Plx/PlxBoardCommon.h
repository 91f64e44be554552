// What the bridge cards' board supports share beyond their classes: the message box of a refused
// open, and the DMA channels of the bridge device opened and closed with the card.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "IOApi/Families/Plx/CPlxCardDevice.h"

namespace iosdk {

// Shows a message box with the formatted text.
void PlxShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PlxShowMessageV(const char* format, va_list args);

// After the device opened: on the first open the bridge's DMA channels 0 and 1 are closed, opened
// and get their interrupts; on every open both DMA notifications are registered. 0 at the first
// failure.
uint32_t OpenPlxDmaChannels(CPlxCardDevice* device, uint32_t first);
// Before the device closes: on the last close both interrupts go off and both channels close (0 at
// the first failure); then the notifications this open registered are cancelled.
uint32_t ClosePlxDmaChannels(CPlxCardDevice* device, uint32_t last);

}  // namespace iosdk
