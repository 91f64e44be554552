// SAA7128 video encoder of the PCI-bridge cards, reached only through the card's bit-banged I2C bus
// object: PAL or NTSC output, chroma phase, colour bars, and subcarrier locking to the decoder's
// real-time control link.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CSaa7128 : public CVideoEncoderChip, private RegisterSink {
 public:
  explicit CSaa7128(CGpioIicMaster* bus);
  CSaa7128(CGpioIicMaster* bus, uint32_t writeAddress, uint32_t readAddress);
  ~CSaa7128() override = default;

  uint32_t Initial() override;
  uint32_t Uninitial() override;
  uint32_t SetModePal() override;
  uint32_t SetModeNtsc() override;
  uint32_t SetInternalSync() override;
  uint32_t DisableSubcarrierLock() override;
  uint32_t EnableFieldSequenceLock() override;
  uint32_t DisableFieldSequenceLock() override;
  uint32_t SetChromaPhase(uint8_t phase) override;
  uint32_t EnableColorBars() override;
  uint32_t DisableColorBars() override;
  uint32_t RegTest() override;

  uint32_t SetAlternateAddress();
  uint32_t EnableDacOutputs();
  uint32_t ConfigureInputPort();
  uint32_t DisableDacOutputs();
  uint32_t EnableRealTimeControl();
  // Single bits of the output and input port registers: 0x2D bits 7 and 6, 0x3A bit 3.
  uint32_t SetOutputPortBit7();
  uint32_t ClearOutputPortBit7();
  uint32_t SetOutputPortBit6();
  uint32_t ClearOutputPortBit6();
  uint32_t ClearInputPortBit3();
  uint32_t EnableExternalLock();

  static const uint8_t kInitialTable[];
  static const uint8_t kPalTable[];
  static const uint8_t kNtscTable[];

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  // One field change: read the register at `readAddress`, write it back at the write address.
  void field(uint8_t readAddress, uint8_t reg, uint8_t value, uint8_t shift, uint8_t width);
  uint32_t set_mode(const uint8_t* table, const uint8_t (*fields)[4]);
};

}  // namespace iosdk
