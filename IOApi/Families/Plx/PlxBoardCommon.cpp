/*
 * Formats and shows messages, and brings the two DMA channels of the bridge device up and down.
 * The first open and the last close handle the channels and their interrupts; every open in
 * between only adds its own notifications, which its close cancels.
 */
#include "IOApi/Families/Plx/PlxBoardCommon.h"

#include <cstdio>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

void PlxShowMessageV(const char* format, va_list args) {
  char text[160];
  std::vsnprintf(text, sizeof text, format, args);
  WCHAR wide[160];
  size_t i = 0;
  // Stops at 159 characters, which keeps room for the closing zero.
  for (; text[i] && i + 1 < 160; i++) wide[i] = static_cast<WCHAR>(text[i]);
  wide[i] = 0;
  AfxMessageBox(wide);
}

void PlxShowMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PlxShowMessageV(format, args);
  va_end(args);
}

uint32_t OpenPlxDmaChannels(CPlxCardDevice* device, uint32_t first) {
  if (!device) return 0;
  if (first) {
    device->CloseDmaChannel(0);
    device->CloseDmaChannel(1);
    if (!device->OpenDmaChannel(0) || !device->OpenDmaChannel(1)) return 0;
    if (!device->EnableDmaInterrupt(0) || !device->EnableDmaInterrupt(1)) return 0;
  }
  // Both registrations run before either result is tested, so a failure on channel 0 does not skip
  // channel 1.
  const uint32_t first0 = device->RegisterDmaNotification(0);
  const uint32_t first1 = device->RegisterDmaNotification(1);
  return first0 && first1 ? 1 : 0;
}

uint32_t ClosePlxDmaChannels(CPlxCardDevice* device, uint32_t last) {
  if (!device) return 0;
  if (last) {
    // Interrupts go off before the channels close, the reverse of the order at opening.
    if (!device->DisableDmaInterrupt(0) || !device->DisableDmaInterrupt(1)) return 0;
    if (!device->CloseDmaChannel(0) || !device->CloseDmaChannel(1)) return 0;
  }
  // The DMA notifications this open registered go with it: none is left in the bridge driver.
  device->CancelNotification(0);
  device->CancelNotification(1);
  return 1;
}

}  // namespace iosdk
