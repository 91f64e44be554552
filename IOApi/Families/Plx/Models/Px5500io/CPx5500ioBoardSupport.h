// Board support of the Px5500io: two channels whose inputs and outputs are decoder, encoder,
// audio-component and audio-output places 2 (channel 0) and 3 (channel 1), plain chip instances
// without register traffic, so every routing choice ends in FPGA bits. Initialisation with the FPGA
// ceiling, defaults and stored values for both channels, the inputs' locks as input status 0x23
// and 0x33, and the FPGA's information words as a block the caller owns.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Families/Plx/CPlxBoardSupport.h"
#include "IOApi/Families/Plx/CPlxEpcsProgrammer.h"
#include "IOApi/Families/Plx/CPlxJbcProgrammer.h"
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioFpga.h"

namespace iosdk {

// The FPGA's nine information words (0x380 + 4 x n).
struct FpgaInfoBlock : PoolObject {
  uint32_t words[CPx5500ioFpga::kInfoRegisters];
};

class CPx5500ioBoardSupport : public CPlxBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x5500;
  // The first FPGA build this software refuses.
  static constexpr uint32_t kFpgaCeiling = 0x50200;
  static constexpr uint32_t kInputA = 0x23;
  static constexpr uint32_t kInputB = 0x33;

  CPx5500ioBoardSupport(uint32_t cardNumber, CPlxCardDevice* device, CPx5500ioFpga* fpga, CGpioIicMaster* iic,
                        CCardLockSet* lockSet, CBoardEeprom* eeprom, CPx5500EpcsProgrammer* epcs,
                        CPlxJbcProgrammer* jtag, CDmaRequestQueue* queue);
  ~CPx5500ioBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  uint32_t GetCardType(uint32_t* type) override;
  // Sources 0x23 and 0x33: the lock of channel 0's and channel 1's input; any other source leaves
  // the value as it is. 1.
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* locked) override;

  // A new block the caller owns; 0, *out untouched, when it cannot be allocated.
  virtual uint32_t GetFpgaInfoBlock(FpgaInfoBlock** out);
  // The programmer's flash choice; 0 without a programmer.
  uint32_t SelectFlash(uint32_t select);
  uint32_t ReadRegister16C(uint32_t* value);
  uint32_t ReadStatusRegister(uint32_t* value);

  CPx5500ioFpga* m_pPx5500Fpga;
  CPlxCardDevice* m_pPx5500Device;
  CBoardEeprom* m_pPx5500Eeprom;
  CGpioIicMaster* m_pIic;
  CPx5500EpcsProgrammer* m_pEpcs;
  // Places 2 and 3 of the chip tables (index 0: place 2).
  CVideoDecoderChip* m_apDecoder[2] = {};
  CVideoEncoderChip* m_apEncoder[2] = {};
  CCardComponent* m_apComponent[2] = {};
  CChipTestInterface* m_apTest[2] = {};
  CCardLockSet* m_pPx5500LockSet;
  CDmaRequestQueue* m_pPx5500Queue;
  uint32_t m_uiModelCardType = kCardType;

 private:
  void DeleteChips();
};

}  // namespace iosdk
