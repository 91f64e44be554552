#include "IOApi/Families/Xilinx/BoardSupport/CXilinxCgBoardSupport.h"

#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

// How an output mode lays a CG frame into its slot.
enum class CgLayout { kNone, kSplit, kWhole };

CgLayout LayoutOf(uint32_t mode) {
  if (mode == 0 || mode == 1 || (mode >= 10 && mode <= 16)) return CgLayout::kSplit;
  if ((mode >= 30 && mode <= 37) || (mode >= 42 && mode <= 44)) return CgLayout::kWhole;
  return CgLayout::kNone;
}

}  // namespace

CXilinxCgBoardSupport::CXilinxCgBoardSupport(const XilinxModelRow& row, uint32_t cardNumber,
                                             CXilinxModelCardDevice* device, CXilinxCgFpga* fpga,
                                             CCardLockSet* lockSet, CBoardEeprom* store,
                                             CXilinxSpiFlashProgrammer* flash, void* auxComponent,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxModelBoardSupport(row, cardNumber, device, fpga, lockSet, store, flash, auxComponent, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, dmaQueue),
      m_pCgDevice(device),
      m_pCgFpga(fpga) {
  m_strCgWriteEventName.Format("%sMainFuncWriteCardFieldEvent%d", "", cardNumber);
}

CXilinxCgBoardSupport::~CXilinxCgBoardSupport() {}

uint32_t CXilinxCgBoardSupport::CgFunction176(uint32_t value) {
  if (CBoardEeprom* store = store_for_write()) store->SetSetting59(value);
  if (value <= kMaxSelectA && m_pCgFpga) m_pCgFpga->WriteCgControlSelectA(value);
  return 1;
}

uint32_t CXilinxCgBoardSupport::CgFunction177(uint32_t* value) {
  if (m_pEeprom && value) m_pEeprom->GetSetting59(value);
  return 1;
}

uint32_t CXilinxCgBoardSupport::RestoreDefaultChecked() { return RestoreDefault() != 0 ? 1 : 0; }

uint32_t CXilinxCgBoardSupport::SetCgPointer(void* pointer) {
  if (m_pCgFpga) m_pCgFpga->SetCgPointerHook(pointer);
  return 1;
}

uint32_t CXilinxCgBoardSupport::SetCgValue(uint32_t value) {
  m_uiCgValue = value;
  if (m_pCgFpga) m_pCgFpga->SetCgValueHook(value);
  return 1;
}

uint32_t CXilinxCgBoardSupport::SetCgSelect(uint32_t value) {
  if (m_pCgFpga) m_pCgFpga->SetCgSelectHook(value);
  return 1;
}

uint32_t CXilinxCgBoardSupport::WriteOneVideoFrame(const void* frame, uint32_t size, uint32_t channel) {
  const char* model = ModelPrefix();
  if (IsVideoPlaybackBufferFull(channel)) {
    g_SdkLogger.WriteFormat("%s :WriteOneVideoFrame Failed,full ", model);
    return 0;
  }
  // An empty buffer is only traced.
  IsVideoPlaybackBufferEmpty(channel);
  uint32_t slot = 0;
  if (!GetVideoPlaybackBufferWriteNo(&slot, channel)) {
    g_SdkLogger.WriteFormat("%s :WriteOneVideoFrame Failed, GetVideoPlaybackBufferWriteNo", model);
    return 0;
  }
  if (slot >= kSlots) {
    g_SdkLogger.WriteFormat("%s :WriteOneVideoFrame Failed, PlaybackBufferWriteNo %d", model, slot);
    return 0;
  }
  // A frame never runs past its slot (so neither does its first part into the key plane).
  const CgLayout layout = LayoutOf(m_uiOutputMode);
  const uint32_t first = size / 3 * 2;
  if (frame == nullptr || m_pCgDevice == nullptr || size > kSlotBytes || layout == CgLayout::kNone) {
    g_SdkLogger.WriteFormat("%s :WriteOneVideoFrame Failed,DmaTransfer ", model);
    return 0;
  }
  void* bytes = const_cast<void*>(frame);
  uint32_t written = 0;
  {
    CSingleLock lock(&m_csBoard, TRUE);
    if (layout == CgLayout::kWhole) {
      written = m_pCgDevice->DmaTransfer(0, bytes, slot, size, 1);
    } else {
      written = m_pCgDevice->DmaTransfer(0, bytes, slot, first, 1) &&
                        m_pCgDevice->TransferSecondPart(0, static_cast<uint8_t*>(bytes) + first, slot, size / 3, 1)
                    ? 1
                    : 0;
    }
  }
  if (!written) {
    g_SdkLogger.WriteFormat("%s :WriteOneVideoFrame Failed,DmaTransfer ", model);
    return 0;
  }
  AdvanceVideoPlaybackBuffer(channel);
  return 1;
}

}  // namespace iosdk
