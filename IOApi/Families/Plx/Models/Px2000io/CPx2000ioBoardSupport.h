// Board support of the Px2000io (0x2000): the model's initialisation (FPGA ceiling, encoder port
// and DACs, shadow audio device, timing registers, PCI fix-up), its serial number and identity
// from FPGA register 0x5C on the 0x20304 build, and its chip self-test.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Chips/CSaa7113.h"
#include "IOApi/Chips/CSaa7114.h"
#include "IOApi/Chips/CSaa7128.h"
#include "IOApi/Families/Plx/CPlxBoardSupport.h"
#include "IOApi/Families/Plx/CPlxJbcProgrammer.h"
#include "IOApi/Families/Plx/CPlxShadowAudioDevice.h"

namespace iosdk {

class CPx2000ioBoardSupport : public CPlxBoardSupport {
 public:
  // FPGA versions from this one are newer than the software.
  static constexpr uint32_t kFpgaCeiling = 0x20600;
  // The build whose serial number and identity come from register 0x5C.
  static constexpr uint32_t kSerialRegisterBuild = 0x20304;
  static constexpr uint32_t kSerialRegister = 0x5C;

  CPx2000ioBoardSupport(uint32_t cardNumber, CPlxCardDevice* device, CPlxFpga* fpga, CCardLockSet* lockSet,
                        CBoardEeprom* eeprom, CFlashProgrammer* epcs, CPlxJbcProgrammer* jtag,
                        CVideoDecoderChip* decoder0, CVideoDecoderChip* decoder1, CSaa7128* encoder0,
                        CPlxShadowAudioDevice* shadowAudio, CDmaRequestQueue* queue);
  ~CPx2000ioBoardSupport() override {}

  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t GetBoardIdentity(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) override;
  uint32_t GetSerialNumber(uint32_t* serial) override;
  uint32_t TestChipIic() override;

  uint32_t ReadSerialRegister(CPlxFpga* fpga, uint32_t* value);

  CPlxFpga* m_pPx2000Fpga;
  CPlxCardDevice* m_pPx2000Device;
  CVideoDecoderChip* m_pDecoder;
  CVideoDecoderChip* m_pSecondDecoder;
  CSaa7128* m_pEncoder;
  CPlxShadowAudioDevice* m_pShadowAudio;
  CCardLockSet* m_pPx2000LockSet;
  CDmaRequestQueue* m_pPx2000Queue;
};

}  // namespace iosdk
