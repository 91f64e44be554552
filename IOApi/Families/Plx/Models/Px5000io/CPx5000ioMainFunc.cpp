#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioMainFunc.h"

namespace iosdk {

uint32_t CPx5000ioMainFunc::Open(uint32_t /*firstOverall*/, uint32_t firstInProcess) {
  if (!CPlxMainFunc::Open(firstInProcess, firstInProcess)) return 0;
  if (firstInProcess) {
    const uint32_t dma = m_uiPx5000CardNumber & 1;
    if (m_apAudioCapture[0]) m_apAudioCapture[0]->m_uiDmaChannel = dma;
    if (m_apVideoCapture[0]) m_apVideoCapture[0]->m_uiDmaChannel = dma;
    if (m_apAudioPlayback[0]) m_apAudioPlayback[0]->m_uiDmaChannel = dma;
    if (m_apVideoPlayback[0]) m_apVideoPlayback[0]->m_uiDmaChannel = dma;
  }
  uint32_t shift = kNoShift;
  if (m_pPlxBoardSupport && m_pPlxBoardSupport->GetCgOption84(&shift) && shift <= kMaxShift) m_uiLineShift = shift;
  return 1;
}

uint32_t CPx5000ioMainFunc::SetCgLineShift(uint32_t value) {
  if (value > kMaxShift) return 0;
  m_uiLineShift = value;
  return 1;
}

}  // namespace iosdk
