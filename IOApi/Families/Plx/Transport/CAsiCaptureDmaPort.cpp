#include "IOApi/Families/Plx/Transport/CAsiCaptureDmaPort.h"

namespace iosdk {

CAsiCaptureDmaPort::CAsiCaptureDmaPort(CPlxBoardSupport* boardSupport)
    : m_pBoardSupport(boardSupport), m_pDevice(boardSupport ? boardSupport->m_pPlxDevice : nullptr) {}

uint32_t CAsiCaptureDmaPort::Setup(uint32_t firstWord, uint32_t endWord, uint32_t channel) {
  m_uiFirstWord = firstWord;
  m_uiEndWord = endWord;
  return m_pBoardSupport->SetTsCaptureReadPointer(firstWord, channel);
}

uint32_t CAsiCaptureDmaPort::StartCapture(uint32_t channel) { return m_pBoardSupport->StartTsCapture(channel); }
uint32_t CAsiCaptureDmaPort::StopCapture(uint32_t channel) { return m_pBoardSupport->StopTsCapture(channel); }

uint32_t CAsiCaptureDmaPort::GetWaitingCount(uint32_t* count, uint32_t channel) {
  m_pBoardSupport->GetTsCaptureFillCount(count, channel);
  return 1;
}

uint32_t CAsiCaptureDmaPort::IsCardEmpty(uint32_t channel) { return m_pBoardSupport->IsTsCaptureRingEmpty(channel); }
uint32_t CAsiCaptureDmaPort::IsOverflow(uint32_t channel) { return m_pBoardSupport->IsTsCaptureRingFull(channel); }

uint32_t CAsiCaptureDmaPort::GetStatus(uint32_t* status, uint32_t channel) {
  uint32_t waiting = 0;
  GetWaitingCount(&waiting, channel);
  if (IsOverflow(channel))
    *status = 2;
  else
    *status = waiting >= kStatusThreshold ? 0 : 1;
  return 1;
}

uint32_t CAsiCaptureDmaPort::Transfer(uint8_t* destination, uint32_t n, uint32_t channel, uint32_t* moved) {
  if (moved) *moved = 0;
  if (n == 0) return 1;
  uint32_t ptr = m_uiFirstWord;
  m_pBoardSupport->GetTsCaptureReadPointer(&ptr, channel);
  if (!PointerInRing(ptr, n, m_uiFirstWord, m_uiEndWord) || m_pDevice == nullptr) return 0;
  uint32_t k = n;
  if (ptr + static_cast<uint64_t>(kTsElementWords) * n > m_uiEndWord) k = (m_uiEndWord - ptr) >> 6;

  m_pDevice->LockDmaChannel(m_uiDmaChannel);
  uint32_t done = 0;
  bool ok = true;
  while (ok && done < n) {
    ok = m_pDevice->DmaTransfer(m_uiDmaChannel, destination, ptr * 4, k * kTsElementBytes, kTsCardToHost) != 0 &&
         m_pDevice->WaitDmaNotification(m_uiDmaChannel) != 0;
    if (!ok) break;
    ptr += kTsElementWords * k;
    if (ptr >= m_uiEndWord) ptr = m_uiFirstWord;
    m_pBoardSupport->SetTsCaptureReadPointer(ptr, channel);
    m_pBoardSupport->CommitTsCaptureReadPointer(channel);
    done += k;
    destination += static_cast<size_t>(kTsElementBytes) * k;
    k = n - done;
  }
  const uint32_t unlocked = m_pDevice->UnlockDmaChannel(m_uiDmaChannel);
  if (moved) *moved = done;
  // A failed transfer or wait fails the call whatever the unlock answered.
  return ok ? unlocked : 0;
}

}  // namespace iosdk
