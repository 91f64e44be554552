// Serial configuration device programmers of the PCI-bridge cards: they open the card through its
// bridge device, map BAR 2 and set the line bits of the control word; a line level travels in the
// address of a write of 0 to word (control word) of the window.
#pragma once

#include <cstdint>

#include "IOApi/Firmware/CFlashProgrammer.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"

namespace iosdk {

constexpr uint32_t kEpcsControlWordStart = 0x132C;
constexpr uint32_t kEpcsFlashSelectBit = 10;

class CPlxEpcsProgrammer : public CFlashProgrammer {
 public:
  CPlxEpcsProgrammer(uint32_t cardIndex, CPlxCardDevice* device);
  ~CPlxEpcsProgrammer() override;

  uint32_t OpenDevice() override;
  uint32_t CloseDevice() override;
  uint32_t AfterReconfigure() override;

  uint32_t ControlWord() const { return m_control_word; }

 protected:
  // Sets or clears bit `bit` of the control word and writes it.
  void SetLineBit(uint32_t bit, uint32_t level);
  void WriteControlWord();
  void SetRestingLines();
  uint32_t CloseLines();

  uint32_t m_card_index;
  CPlxCardDevice* m_device;
  uint64_t m_window = 0;
  uint32_t m_control_word = kEpcsControlWordStart;
};

class CPx5500EpcsProgrammer : public CPlxEpcsProgrammer {
 public:
  CPx5500EpcsProgrammer(uint32_t cardIndex, CPlxCardDevice* device);
  ~CPx5500EpcsProgrammer() override;

  uint32_t OpenDevice() override;
  uint32_t AfterReconfigure() override { return 1; }
  // 1 or 11; anything else is refused and the choice stays.
  uint32_t SelectFlash(uint32_t which);

 protected:
  uint32_t m_flash_select = 1;
};

}  // namespace iosdk
