// Board support of the Px5000Cg (0x5050) and its variant 0x5060 over the root board support:
// initialisation with the FPGA ceiling and the variant's chips (TVP5147 and SAA7128, or two
// ADV7180s and the ADV7343), the sync source with its lock wait and fallback, defaults and stored
// values with the CG settings, the bridge's DMA channels, registers by BAR-space requests (no
// window), the memory test over DMA channel 1 and the CG operations.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAdv7180.h"
#include "IOApi/Chips/CAdv7343.h"
#include "IOApi/Chips/CSaa7128.h"
#include "IOApi/Chips/CTvp5147.h"
#include "IOApi/Bus/CDmaRequestQueue.h"
#include "IOApi/Families/Plx/CCgBoardSupport.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgEeprom.h"
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgFpga.h"

namespace iosdk {

class CPx5000CgBoardSupport : public CCgBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x5050;
  static constexpr uint32_t kVariant = 0x5060;
  // The first FPGA build this software refuses.
  static constexpr uint32_t kFpgaCeiling = 0x50100;
  // Board versions from this one carry the ADV7343 at 0x56/0x57.
  static constexpr uint32_t kAdv7343MovedBoard = 0x20100;
  static constexpr uint32_t kInternalSync = 0x80;
  static constexpr uint32_t kSyncSettleMs = 500;
  static constexpr uint32_t kSyncLockPolls = 500;
  // The memory test: DMA channel 1, eight blocks of 1 MB; word i of block b holds b x 0x11100000 + i.
  static constexpr uint32_t kSdramChannel = 1;
  static constexpr uint32_t kSdramBlocks = 8;
  static constexpr uint32_t kSdramBlockBytes = 0x100000;
  static constexpr uint32_t kSdramBlockPattern = 0x11100000;
  static constexpr uint32_t kSdramFill = 0x55AA55AA;

  CPx5000CgBoardSupport(uint32_t cardNumber, CPlxCardDevice* device, CPx5000CgFpga* fpga, CGpioIicMaster* iic,
                        CCardLockSet* lockSet, CPx5000CgEeprom* eeprom, CFlashProgrammer* epcs,
                        CDmaRequestQueue* queue);
  ~CPx5000CgBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t OpenCardDevice(uint32_t first) override;
  uint32_t CloseCardDevice(uint32_t last) override;
  // No register window: the map reaches its registers by BAR-space requests.
  uint32_t MapPciBar() override { return 1; }
  uint32_t UnmapPciBar(uint32_t) override { return 1; }
  uint32_t RestoreDefault() override;
  uint32_t GetCardType(uint32_t* type) override;
  // 0x80 internal, else a source code; 0x10 refused on the 0x5050. An analog source that does not
  // lock within the wait falls back to internal sync: 0, nothing stored.
  uint32_t SetSyncMode(uint32_t mode) override;
  uint32_t TestSdram() override;
  uint32_t CorrectPci() override;
  uint32_t CgFunction176(uint32_t mode) override;
  uint32_t CgFunction177(uint32_t* mode) override;
  uint32_t CgFunction178(uint32_t* mode) override;
  uint32_t CgFunction179(uint32_t mode) override;

  uint32_t GetCgRegister20(uint32_t* value) override;
  uint32_t SetCgRegister20(uint32_t value) override;
  uint32_t LoadCgRegister4C(uint32_t value) override;
  // Select value mod 4 into 0x64 bits 16-17 (and byte 87 while saving).
  uint32_t SetCgSelect(uint32_t value);
  uint32_t GetCgSelect(uint32_t* value);
  uint32_t SetCgFlag(uint8_t index, uint32_t on);
  uint32_t GetCgFlag(uint8_t index, uint32_t* on);
  uint32_t SetCgSignedValue(uint32_t which, int32_t value);
  uint32_t GetCgSignedValue(uint32_t which, int32_t* value);

  bool Variant() const { return m_uiModelCardType == kVariant; }

  CPlxCardDevice* m_pCgDevice;
  CPx5000CgFpga* m_pCgFpga;
  CGpioIicMaster* m_pIic;
  CPx5000CgEeprom* m_pCgEeprom;
  uint32_t m_uiModelCardType = kCardType;
  CTvp5147* m_pTvp5147 = nullptr;
  CAdv7180* m_pAdv7180First = nullptr;
  CAdv7180* m_pAdv7180Second = nullptr;
  CVideoDecoderChip* m_pBaseDecoder = nullptr;
  CVideoEncoderChip* m_pSpareEncoder = nullptr;
  CSaa7128* m_pSaa7128 = nullptr;
  CVideoEncoderChip* m_pBaseEncoder = nullptr;
  CAdv7343* m_pAdv7343 = nullptr;
  // The CG control word last set.
  uint32_t m_uiCgRegister20 = 0;

 private:
  void DeleteChips();
  // Builds the variant's or the 0x5050's chips into the tables; false when a chip configured right
  // after its allocation could not be allocated (nothing is left built then).
  bool BuildChips();
};

}  // namespace iosdk
