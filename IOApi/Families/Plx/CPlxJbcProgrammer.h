// JTAG programmer of the bridge cards: TCK, TMS and TDI are address bits of writes into the
// bridge's local address space 0 (BAR 2); TDO is the bridge's user input.
#pragma once

#include <cstdint>

#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"

namespace iosdk {

class CPlxJbcProgrammer : public CJbcProgrammer {
 public:
  // Local-bus word index whose address bits carry the line levels.
  static constexpr uint32_t kRestLineWord = 0x13AC;
  static constexpr uint32_t kTck = 0x400;
  static constexpr uint32_t kTdi = 0x800;
  static constexpr uint32_t kTms = 0x1000;
  // Set before every TDO read.
  static constexpr uint32_t kReadBits = 0x380;

  CPlxJbcProgrammer(uint32_t cardNumber, CPlxCardDevice* device);

  uint32_t OpenPort() override;
  uint32_t ClosePort() override;
  uint32_t SetJtagLine0(uint32_t level) override;
  uint32_t SetJtagLine1(uint32_t level) override;
  uint32_t SetJtagLine2(uint32_t level) override;
  uint32_t ReadJtagLine(uint32_t* level) override;

  uint32_t LineWord() const { return m_lineWord; }

 private:
  uint32_t SetLine(uint32_t bit, uint32_t level);
  void WriteLineWord();

  uint32_t m_cardNumber;
  CPlxCardDevice* m_device;
  uint64_t m_window = 0;
  uint32_t m_lineWord = kRestLineWord;
};

}  // namespace iosdk
