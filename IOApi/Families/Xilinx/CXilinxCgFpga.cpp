/*
 * Adds source routing, start-up and strobe control of the CG cards to the model register map. The
 * row given at construction decides which decoders are accepted, which bit pattern the second one
 * gets and where the SDI mode is read. Routing changes run between DisableSourceSelect and
 * EnableSourceSelect, so the source bits never change while the select is enabled.
 */
#include "IOApi/Families/Xilinx/CXilinxCgFpga.h"

#include "Runtime/runtime.h"

namespace iosdk {

uint32_t CXilinxCgFpga::EnableSourceSelect() { return SetRegisterBit(kCgControl, kSourceEnableBit, 1); }

uint32_t CXilinxCgFpga::DisableSourceSelect() { return SetRegisterBit(kCgControl, kSourceEnableBit, 0); }

uint32_t CXilinxCgFpga::SetVideoSourceRoute(uint32_t /*channel*/, uint32_t decoder) {
  if (decoder > m_cgRow.source_limit) return 0;
  DisableSourceSelect();
  if (decoder == 0) {
    SetRegisterBit(kCgControl, kSourceBitLow, 1);
    SetRegisterBit(kCgControl, kSourceBitHigh, 0);
  } else if (decoder == m_cgRow.second_decoder) {
    SetRegisterBit(kCgControl, kSourceBitLow, m_cgRow.second_bit25);
    SetRegisterBit(kCgControl, kSourceBitHigh, 1);
  }
  EnableSourceSelect();
  return 1;
}

uint32_t CXilinxCgFpga::GetSDIInputVideoMode(uint32_t* mode) {
  if (!m_cgRow.sdi_from_cg_status) return CXilinxModelFpga::GetSDIInputVideoMode(mode);
  return decode_sdi_status(kCgStatus, mode);
}

uint32_t CXilinxCgFpga::WriteStartupControl() {
  if (m_pXilinxDevice) m_pXilinxDevice->SetGeneralRegister(kStartupControl, kStartupValue);
  Sleep(kStartupSettleMs);
  SetRegisterBit(kStrobeControl, kStartupDoneBit, 1);
  return 1;
}

uint32_t CXilinxCgFpga::GetSdiLockBit(uint32_t* locked) {
  GetRegisterBit(kCgStatus, kCgStatusLockBit, locked);
  return 1;
}

uint32_t CXilinxCgFpga::PulseControlBit7() {
  for (uint32_t round = 0; round < kStrobeRounds; round++) {
    SetRegisterBit(kStrobeControl, kStrobeBit, 0);
    SetRegisterBit(kStrobeControl, kStrobeBit, 1);
    SetRegisterBit(kStrobeControl, kStrobeBit, 0);
    // The gap separates rounds, so none follows the last one.
    if (round + 1 < kStrobeRounds) Sleep(kStrobeGapMs);
  }
  return 1;
}

}  // namespace iosdk
