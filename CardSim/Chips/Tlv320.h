// TLV320 audio codec model at 0x30: byte registers that read back what was written, with a
// stuck-bit fault per register (StickBits). Its ADCs take the inputs its routing registers connect:
// MIC3 (0x11 bits 4-7 to the left ADC, 0x12 bits 0-3 to the right) or LINE1 (0x13 and 0x16 bits
// 3-6); a level field above 8 leaves the input unconnected. The board's RCA jack is wired to MIC3,
// its RCA2 jack to LINE1.
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"

namespace cardsim {

class Tlv320 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x30;
  enum class Input : uint8_t { kNone, kMic3, kLine1, kBoth };

  Tlv320() : I2cRegisterFile(kAddress) {}
  uint32_t Writes() const { return writes_; }
  // The inputs routed to both ADCs.
  Input Routed() const {
    auto connected = [](uint8_t level) { return level <= 8; };
    const bool mic3 = connected(Peek(0, 0x11) >> 4) && connected(Peek(0, 0x12) & 0x0F);
    const bool line1 = connected((Peek(0, 0x13) >> 3) & 0x0F) && connected((Peek(0, 0x16) >> 3) & 0x0F);
    return mic3 && line1 ? Input::kBoth : mic3 ? Input::kMic3 : line1 ? Input::kLine1 : Input::kNone;
  }

 protected:
  void RegisterWritten(int /*map*/, uint8_t /*reg*/, uint8_t /*value*/) override { writes_++; }

 private:
  uint32_t writes_ = 0;
};

}  // namespace cardsim
