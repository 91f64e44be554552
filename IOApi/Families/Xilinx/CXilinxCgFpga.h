// FPGA register maps of the two CG models (Px6050Cg 0x6050, Px6650Cg 0x6650): the model map plus
// the overlay controls in 0x3004 (select B bits 19-21, select A 22-24, source select 25-26 with its
// enable bit 27), the CG start-up control, the SDI status word 0x3054 and the output strobe
// (0x6004 bit 7). The two differ by a row: the highest source-select decoder, the decoder that
// sets both source bits' other pattern, and whether the SDI mode is read from 0x3054.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/CXilinxModelFpga.h"

namespace iosdk {

struct XilinxCgFpgaRow {
  uint32_t type;
  // Highest decoder SetVideoSourceRoute accepts.
  uint32_t source_limit;
  // The decoder that selects bits 25/26 = (second_bit25, 1); decoder 0 selects (1, 0).
  uint32_t second_decoder;
  uint32_t second_bit25;
  // The SDI input mode is read from 0x3054 (else from the base's 0x504C).
  bool sdi_from_cg_status;
};

inline constexpr XilinxCgFpgaRow kPx6050CgFpgaRow = {0x6050, 2, 2, 0, true};
inline constexpr XilinxCgFpgaRow kPx6650CgFpgaRow = {0x6650, 3, 3, 1, false};

class CXilinxCgFpga : public CXilinxModelFpga {
 public:
  static constexpr uint32_t kCgControl = 0x3004;
  static constexpr uint32_t kSelectBShift = 19;
  static constexpr uint32_t kSelectAShift = 22;
  static constexpr uint32_t kSelectWidth = 3;
  static constexpr uint32_t kSourceBitLow = 25;
  static constexpr uint32_t kSourceBitHigh = 26;
  static constexpr uint32_t kSourceEnableBit = 27;
  static constexpr uint32_t kFormatShift = 28;
  static constexpr uint32_t kFormatWidth = 2;
  static constexpr uint32_t kCgStatus = 0x3054;
  static constexpr uint32_t kCgStatusLockBit = 7;
  static constexpr uint32_t kStrobeControl = 0x6004;
  static constexpr uint32_t kStartupDoneBit = 1;
  static constexpr uint32_t kStrobeBit = 7;
  static constexpr uint32_t kStartupSettleMs = 10;
  static constexpr uint32_t kStrobeGapMs = 1;
  static constexpr uint32_t kStrobeRounds = 3;

  CXilinxCgFpga(CXilinxCardDevice* device, CCardLockSet* lockSet, const XilinxModelRow& row,
                const XilinxCgFpgaRow& cgRow)
      : CXilinxModelFpga(device, lockSet, row), m_cgRow(cgRow) {}
  ~CXilinxCgFpga() override = default;

  const XilinxCgFpgaRow& CgRow() const { return m_cgRow; }

  // Source select enable off, the decoder's bits (25 then 26; other decoders keep them), enable on;
  // a decoder above the row's limit: 0 with no access. No strobe.
  uint32_t SetVideoSourceRoute(uint32_t channel, uint32_t decoder) override;
  // From 0x3054 on the rows that say so, else the base's.
  uint32_t GetSDIInputVideoMode(uint32_t* mode) override;
  // 0x7000 into 0x1034 through the device I/O, 10 ms, then 0x6004 bit 1 := 1; 1.
  uint32_t WriteStartupControl() override;
  // 0x3054 bit 7; 1.
  uint32_t GetSdiLockBit(uint32_t* locked) override;
  virtual uint32_t EnableSourceSelect();
  virtual uint32_t DisableSourceSelect();

  // ---- non-virtual, for the CG board supports
  uint32_t WriteCgControlSelectA(uint32_t value) {
    return WriteRegisterField(kCgControl, value, kSelectAShift, kSelectWidth);
  }
  uint32_t WriteCgControlSelectB(uint32_t value) {
    return WriteRegisterField(kCgControl, value, kSelectBShift, kSelectWidth);
  }
  // 0x3004 bits 28-29.
  uint32_t WriteOutputFormatField(uint32_t value) {
    return WriteRegisterField(kCgControl, value, kFormatShift, kFormatWidth);
  }
  // Three rounds of 0x6004 bit 7 := 0, 1, 0, 1 ms after the first and the second; 1.
  uint32_t PulseControlBit7();
  uint32_t SetCgPointerHook(void* /*pointer*/) { return 1; }
  uint32_t SetCgValueHook(uint32_t /*value*/) { return 1; }
  uint32_t SetCgSelectHook(uint32_t /*value*/) { return 1; }

 private:
  const XilinxCgFpgaRow& m_cgRow;
};

template <uint32_t Type>
class CXilinxCgFpgaOf : public CXilinxCgFpga {
 public:
  CXilinxCgFpgaOf(CXilinxCardDevice* device, CCardLockSet* lockSet)
      : CXilinxCgFpga(device, lockSet, XilinxModel<Type>(), Type == 0x6050 ? kPx6050CgFpgaRow : kPx6650CgFpgaRow) {}
};

using CPx6050CgFpga = CXilinxCgFpgaOf<0x6050>;
using CPx6650CgFpga = CXilinxCgFpgaOf<0x6650>;

}  // namespace iosdk
