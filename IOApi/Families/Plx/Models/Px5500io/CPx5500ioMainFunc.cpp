#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioMainFunc.h"

namespace iosdk {

uint32_t CPx5500ioMainFunc::Open(uint32_t /*firstOverall*/, uint32_t firstInProcess) {
  if (!CPlxMainFunc::Open(firstInProcess, firstInProcess)) return 0;
  // Without the first-in-process flag the base open built no channel objects.
  if (!firstInProcess) return 1;
  const uint32_t dma = m_uiPx5500CardNumber & 1;
  if (m_apAudioCapture[0]) m_apAudioCapture[0]->m_uiDmaChannel = dma;
  if (m_apAudioPlayback[0]) m_apAudioPlayback[0]->m_uiDmaChannel = dma;
  if (m_apVideoCapture[0]) m_apVideoCapture[0]->m_uiDmaChannel = dma;
  if (m_apVideoPlayback[0]) m_apVideoPlayback[0]->m_uiDmaChannel = dma;
  return 1;
}

}  // namespace iosdk
