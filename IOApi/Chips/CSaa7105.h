// SAA7105 video encoder over the bridge cards' bit-banged I2C bus object at 0x88: 625-line
// initialisation, PAL and NTSC set-ups as field writes, output selection, sync and colour bars.
#pragma once

#include <cstddef>
#include <cstdint>

#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CSaa7105 : public CVideoEncoderChip, private RegisterSink {
 public:
  explicit CSaa7105(CGpioIicMaster* bus);
  ~CSaa7105() override = default;

  uint32_t Initial() override;
  uint32_t Uninitial() override;
  uint32_t SetModePal() override;
  uint32_t SetModeNtsc() override;
  uint32_t SetInternalSync() override;
  uint32_t DisableSubcarrierLock() override;
  uint32_t SetChromaPhase(uint8_t phase) override;
  uint32_t EnableColorBars() override;
  uint32_t DisableColorBars() override;
  uint32_t SelectCvbsOutput() override;
  uint32_t SelectYuvOutput() override;
  uint32_t RegTest() override;

  uint32_t EnableRealTimeControl();
  uint32_t EnableExternalLock();

  static const uint8_t kInitialTable[];

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  // Field writes {register, value, lowest bit, width}, each one read and one write.
  void field(uint8_t reg, uint8_t value, uint8_t shift, uint8_t width);
  template <size_t N>
  void fields(const uint8_t (&list)[N][4]) {
    for (const auto& f : list) field(f[0], f[1], f[2], f[3]);
  }
};

}  // namespace iosdk
