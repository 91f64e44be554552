/*
 * Opens the streaming engine and then assigns the hardware channels, which needs the capture and
 * playback objects to be in place.
 */
#include "IOApi/Families/Plx/Models/Px2000io/CPx2000ioMainFunc.h"

namespace iosdk {

uint32_t CPx2000ioMainFunc::Open(uint32_t /*firstOverall*/, uint32_t firstInProcess) {
  if (!CPlxMainFunc::Open(firstInProcess, firstInProcess)) return 0;
  if (firstInProcess) {
    // The lowest bit of the card number decides: card 2 plays on channel 0, card 3 on channel 1.
    const uint32_t playback = m_uiPx2000CardNumber & 1;
    if (m_apAudioCapture[0]) m_apAudioCapture[0]->m_uiChannel = 0;
    if (m_apVideoCapture[0]) m_apVideoCapture[0]->m_uiChannel = 0;
    if (m_apAudioPlayback[0]) m_apAudioPlayback[0]->m_uiChannel = playback;
    if (m_apVideoPlayback[0]) m_apVideoPlayback[0]->m_uiChannel = playback;
  }
  if (m_pPlxBoardSupport) m_pPlxBoardSupport->GetFpgaVersion(&m_uiPx2000FpgaVersion);
  return 1;
}

}  // namespace iosdk
