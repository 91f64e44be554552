// What the board supports of the Xilinx I/O cards that build their own chip sets share (the SDI
// boards' CXilinxSdiBoardSupport and the HDMI boards' CXilinxHdmiBoardSupport): the model's FPGA
// map and I2C master, the chips both may carry (owned; the model class builds them), their common
// slots, and the initialisation steps both take.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CDmaRequestQueue.h"
#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Chips/CAdv7181.h"
#include "IOApi/Chips/CAdv7341.h"
#include "IOApi/Chips/CCs4265.h"
#include "IOApi/Chips/CGenlock1983.h"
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

  // ---- State after the model layer's. Chips are owned; the rest is borrowed.
  CXilinxModelFpga* m_pModelFpga;
  IIC_Oper* m_pIic;
  CAdv7181* m_pAdv7181 = nullptr;
  CAdv7341* m_pAdv7341 = nullptr;
  CGenlock1983* m_pSdi1983 = nullptr;
  CCs4265* m_pCs4265 = nullptr;
  CCardComponent* m_pPlaceholderComponent = nullptr;
  CChipTestInterface* m_pPlaceholderTest = nullptr;
  CVideoDecoderChip* m_pPlaceholderDecoder = nullptr;
  CVideoEncoderChip* m_pPlaceholderEncoder = nullptr;

 protected:
  // Decoders ADV7181, 1983, placeholder; encoders -, `encoder`, placeholder; components and test
  // interfaces 0 the codec, 1 the placeholders.
  void FillCommonSlots(CVideoEncoderChip* encoder);
  // Deletes a chip member and clears it.
  template <typename T>
  static void Drop(T*& chip) {
    delete chip;
    chip = nullptr;
  }
  // At or above the FPGA-version ceiling: the message box naming `boxName`, false.
  bool fpga_below_ceiling(const char* boxName);
  // The card version read and kept, then the I/O base's initialisation; each failure logged with
  // the model's word, 0. `traceVersionRead`: the trace line after the version read.
  uint32_t initial_version_and_base(bool traceVersionRead);
  // Output channel and channel A enabled, then the settle pause.
  void enable_channels();
};

}  // namespace iosdk
