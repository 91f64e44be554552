// Board support of the Px5000io and its variants: initialisation with the variant's FPGA ceiling
// and chips (TVP5147 and SAA7128 with the shadow audio device; on the second generation two
// ADV7180s, the ADV7343 and the source router), the sync source with its lock wait, defaults and
// stored phases, the variants' source checks, the SDI lock as input status 35, the dual-channel
// output and the card-info record.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAdv7180.h"
#include "IOApi/Chips/CAdv7343.h"
#include "IOApi/Chips/CSaa7128.h"
#include "IOApi/Chips/CSourceRouter.h"
#include "IOApi/Chips/CTvp5147.h"
#include "IOApi/Families/Plx/CPlxBoardSupport.h"
#include "IOApi/Families/Plx/CPlxJbcProgrammer.h"
#include "IOApi/Families/Plx/CPlxShadowAudioDevice.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioFpga.h"

namespace iosdk {

struct CardInfoRecord : PoolObject {
  uint32_t words[CPx5000ioFpga::kInfoRegisters];
};

class CPx5000ioBoardSupport : public CPlxBoardSupport {
 public:
  static constexpr uint32_t kSdiVideo = 35;
  static constexpr uint32_t kSdiAudio = 16;
  static constexpr uint32_t kInternal = 128;
  // Board versions from this one carry the ADV7343 at 0x56/0x57.
  static constexpr uint32_t kAdv7343MovedBoard = 0x20100;
  static constexpr uint32_t kDualOutputFpga = 0x50100;
  static constexpr uint32_t kSyncSettleMs = 500;
  static constexpr uint32_t kSyncLockPolls = 500;

  CPx5000ioBoardSupport(uint32_t cardNumber, CPlxCardDevice* device, CPx5000ioFpga* fpga, CGpioIicMaster* iic,
                        CCardLockSet* lockSet, CBoardEeprom* eeprom, CFlashProgrammer* epcs, CPlxJbcProgrammer* jtag,
                        CDmaRequestQueue* queue);
  ~CPx5000ioBoardSupport() override;

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  uint32_t GetCardType(uint32_t* type) override;
  uint32_t SetSyncMode(uint32_t source) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  uint32_t CorrectPci() override;

  virtual uint32_t SetVideoDualChannelOutputMode(uint32_t on);
  virtual uint32_t EnableVideoDualChannelOutput();
  virtual uint32_t DisableVideoDualChannelOutput();
  virtual uint32_t IsVideoDualChannelOutputEnabled();
  virtual uint32_t IfSupportVideoDualChannelOutput();
  virtual uint32_t ReadRegister54(uint32_t* value);
  virtual uint32_t GetModelConstant(uint32_t* value);
  virtual uint32_t ReadStatusRegister14(uint32_t* value);
  // A record the caller owns; 0, *out untouched, when it cannot be allocated.
  uint32_t ReadCardInfoRecord(CardInfoRecord** out);
  uint32_t ReadRegister16C(uint32_t* value);
  uint32_t ReadStatusRegister(uint32_t* value);

  bool SecondGeneration() const { return IsPx5000SecondGeneration(m_uiModelCardType); }

  CPx5000ioFpga* m_pPx5000Fpga;
  CPlxCardDevice* m_pPx5000Device;
  CBoardEeprom* m_pPx5000Eeprom;
  CGpioIicMaster* m_pIic;
  CTvp5147* m_pTvp5147 = nullptr;
  CAdv7180* m_pAdv7180First = nullptr;
  CAdv7180* m_pAdv7180Second = nullptr;
  CVideoDecoderChip* m_pPlaceholderDecoder = nullptr;
  CVideoEncoderChip* m_pUnusedEncoder = nullptr;
  CSaa7128* m_pSaa7128 = nullptr;
  CVideoEncoderChip* m_pPlaceholderEncoder = nullptr;
  CAdv7343* m_pAdv7343 = nullptr;
  CSourceRouter* m_pRouter = nullptr;
  CChipTestInterface* m_pRouterTest = nullptr;
  CPlxShadowAudioDevice* m_pShadowAudio = nullptr;
  CCardComponent* m_pPlaceholderComponent = nullptr;
  CChipTestInterface* m_pPlaceholderTest = nullptr;
  CCardLockSet* m_pPx5000LockSet;
  CDmaRequestQueue* m_pPx5000Queue;
  uint32_t m_uiModelCardType = 0x5000;

 private:
  void DeleteChips();
};

}  // namespace iosdk
