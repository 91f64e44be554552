// The layer under the nine Xilinx I/O model board supports, over the Xilinx I/O board support: the
// five operations they replace alike (PCI correction, card-type read, one-word configuration-flash
// access), forwarded with the model's row to XilinxModelBoardOps over the FPGA map and flash
// programmer the board support holds.
#pragma once

#include <cstdint>
#include <utility>

#include "IOApi/Chips/CCs4265.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"
#include "IOApi/Families/Xilinx/XilinxModelBoardOps.h"
#include "IOApi/Families/Xilinx/XilinxModelTable.h"

namespace iosdk {

class CXilinxModelBoardSupport : public XilinxIoCardBoardSupport {
 public:
  using Base = XilinxIoCardBoardSupport;
  // Chip requests that read and write the CS4265 codec.
  static constexpr uint32_t kCodecRead = 0xB0;
  static constexpr uint32_t kCodecWrite = 0xB1;

  // The model's row, then the base's constructor arguments unchanged.
  template <typename... Args>
  explicit CXilinxModelBoardSupport(const XilinxModelRow& row, Args&&... args)
      : Base(std::forward<Args>(args)...), m_row(row) {}
  ~CXilinxModelBoardSupport() override = default;

  const XilinxModelRow& Row() const { return m_row; }

  // The row's correction of the word at 0x60, then 0 under 1 at 0x68; the second one's result.
  uint32_t CorrectPci() override { return XilinxModelBoardOps::CorrectPci(m_row); }
  // The caller's variable changes only when the FPGA read succeeds.
  uint32_t GetCardType(uint32_t* type) override { return XilinxModelBoardOps::GetCardType(m_pFpga, type); }
  uint32_t SPIRead(uint32_t* address, uint32_t* buffer) override {
    return XilinxModelBoardOps::SPIRead(m_row, m_pSpiFlash, address, buffer);
  }
  uint32_t SPIWrite(uint32_t* address, uint32_t value) override {
    return XilinxModelBoardOps::SPIWrite(m_row, m_pSpiFlash, address, value);
  }
  uint32_t SPIFlush(uint32_t* address) override { return XilinxModelBoardOps::SPIFlush(m_row, m_pSpiFlash, address); }

 protected:
  static bool IsCodecRequest(const ChipRegisterRequest* request) {
    return request && (request->uiSelector == kCodecRead || request->uiSelector == kCodecWrite);
  }
  // The codec's register (0xB1 writes it first); the value read back goes into the result. 1.
  static uint32_t CodecRegisterAccess(CCs4265& codec, ChipRegisterRequest* request) {
    if (request->uiSelector == kCodecWrite) codec.WriteRegister(request->uiRegister, request->uiValue);
    uint32_t value = 0;
    codec.ReadRegister(request->uiRegister, &value);
    request->uiResult = value;
    return 1;
  }
  // The board-wide audio source: 1 at once for the source set last; else the codec re-initialised,
  // then the base's selection, remembered on success and logged with the model's word on failure.
  uint32_t SetAudioSourceAfterCodec(CCs4265* codec, uint32_t channel, uint32_t source) {
    if (source == m_uiLastAudioSource) return 1;
    if (codec) codec->Initial();
    const uint32_t result = CXilinxBoardSupport::SetAudioSource(channel, source);
    if (result)
      m_uiLastAudioSource = source;
    else
      g_SdkLogger.WriteFormat("%s SetAudioSource Failed:Channel %d,Source %d", m_row.prefix, channel, source);
    return result;
  }

 private:
  const XilinxModelRow& m_row;
};

}  // namespace iosdk
