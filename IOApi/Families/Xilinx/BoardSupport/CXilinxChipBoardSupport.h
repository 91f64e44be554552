// What the board supports of the Xilinx I/O cards that build their own chip sets share (the SDI
// boards' CXilinxSdiBoardSupport and the HDMI boards' CXilinxHdmiBoardSupport): the model's FPGA
// map and I2C master, the common slots of their chips (the model class builds them), and the
// initialisation steps both take.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CDmaRequestQueue.h"
#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxModelBoardSupport.h"
#include "IOApi/Families/Xilinx/CXilinxModelFpga.h"

namespace iosdk {

class CXilinxChipBoardSupport : public CXilinxModelBoardSupport {
 public:
  static constexpr uint32_t kFpgaVersionCeiling = 0x60400;
  static constexpr uint32_t kEnableSettleMs = 10;
  static constexpr uint32_t kSourceCvbs = 0;
  static constexpr uint32_t kSourceYc = 1;
  static constexpr uint32_t kSourceYuv = 2;

  // The chip slots stay empty until the model fills them.
  CXilinxChipBoardSupport(const XilinxModelRow& row, uint32_t cardNumber, CXilinxCardDevice* device,
                          CXilinxModelFpga* fpga, IIC_Oper* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                          CXilinxSpiFlashProgrammer* flash, void* reserved, CDmaRequestQueue* dmaQueue);
  ~CXilinxChipBoardSupport() override = default;

  CCs4265* Codec() const { return m_pCs4265; }

  // ---- State after the model layer's, borrowed.
  CXilinxModelFpga* m_pModelFpga;
  IIC_Oper* m_pIic;

 protected:
  // Decoders ADV7181, 1983, placeholder; encoders -, `encoder`, placeholder; components and test
  // interfaces 0 the codec, 1 the placeholders.
  void FillCommonSlots(CVideoEncoderChip* encoder);
  // At or above the FPGA-version ceiling: the message box naming `boxName`, false.
  bool fpga_below_ceiling(const char* boxName);
  // The card version read and kept, then the I/O base's initialisation; each failure logged with
  // the model's word, 0. `traceVersionRead`: the trace line after the version read.
  uint32_t initial_version_and_base(bool traceVersionRead);
  // Output channel and channel A enabled, then the settle pause.
  void enable_channels();
};

}  // namespace iosdk
