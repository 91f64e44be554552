#include "IOApi/Families/Plx/Transport/CAsiPlaybackDmaPort.h"

#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

CAsiPlaybackDmaPort::CAsiPlaybackDmaPort(CPlxBoardSupport* boardSupport)
    : m_pBoardSupport(boardSupport), m_pDevice(boardSupport ? boardSupport->m_pPlxDevice : nullptr) {}

uint32_t CAsiPlaybackDmaPort::Setup(uint32_t firstWord, uint32_t endWord, uint32_t channel) {
  m_uiFirstWord = firstWord;
  m_uiEndWord = endWord;
  return m_pBoardSupport->SetTsPlaybackWritePointer(firstWord, channel);
}

uint32_t CAsiPlaybackDmaPort::GetFreeCount(uint32_t* count, uint32_t channel) {
  return m_pBoardSupport->GetTsPlaybackFreeCount(count, channel);
}
uint32_t CAsiPlaybackDmaPort::IsFull(uint32_t channel) { return m_pBoardSupport->IsTsPlaybackRingFull(channel); }
uint32_t CAsiPlaybackDmaPort::IsCardEmpty(uint32_t channel) {
  return m_pBoardSupport->IsTsPlaybackRingEmpty(channel);
}

uint32_t CAsiPlaybackDmaPort::GetStatus(uint32_t* status, uint32_t channel) {
  uint32_t free = 0;
  GetFreeCount(&free, channel);
  if (IsCardEmpty(channel))
    *status = 1;
  else
    *status = free > kStatusThreshold ? 0 : 2;
  return 1;
}

uint32_t CAsiPlaybackDmaPort::SetPacingGap(uint8_t low, uint8_t high, uint32_t channel) {
  return m_pBoardSupport->SetTsPlaybackGap(low, high, channel);
}
uint32_t CAsiPlaybackDmaPort::GetCardTime(uint64_t* time) { return m_pBoardSupport->GetCardTime(time); }
uint32_t CAsiPlaybackDmaPort::TsGetAsiPacketLength(uint32_t* mode, uint32_t channel) {
  return m_pBoardSupport->TsGetAsiPacketLength(mode, channel);
}
uint32_t CAsiPlaybackDmaPort::SetTsPacingHighWord(uint16_t value, uint32_t channel) {
  return m_pBoardSupport->SetRegister168High(value, channel);
}
uint32_t CAsiPlaybackDmaPort::GetTsStatusBit(uint32_t* bit, uint32_t channel) {
  return m_pBoardSupport->GetAsiStatusBit7(bit, channel);
}
uint32_t CAsiPlaybackDmaPort::ReservedTsOperation(uint32_t channel) {
  return m_pBoardSupport->ReservedTsOperation(channel);
}

uint32_t CAsiPlaybackDmaPort::Transfer(const uint8_t* source, uint32_t n, uint32_t channel, uint32_t* moved) {
  if (moved) *moved = 0;
  if (n == 0) return 1;
  uint32_t ptr = m_uiFirstWord;
  m_pBoardSupport->GetTsPlaybackWritePointer(&ptr, channel);
  if (!PointerInRing(ptr, n, m_uiFirstWord, m_uiEndWord) || m_pDevice == nullptr) return 0;
  uint32_t k = n;
  if (ptr + static_cast<uint64_t>(kTsElementWords) * n > m_uiEndWord) k = (m_uiEndWord - ptr) >> 6;

  if (m_pDevice->LockDmaChannel(m_uiDmaChannel) == 0) g_SdkLogger.WriteFormat("Asi lock Dma fial!!!");
  uint32_t done = 0;
  uint32_t result = 1;
  for (int piece = 1; done < n; ++piece) {
    // The buffer is only read: the device's transfer takes one pointer for both directions.
    result = m_pDevice->DmaTransfer(m_uiDmaChannel, const_cast<uint8_t*>(source), ptr * 4, k * kTsElementBytes,
                                    kTsHostToCard);
    if (result == 0) {
      g_SdkLogger.WriteFormat(piece == 1 ? "Asi Dma fial!!! 1" : "Asi Dma fial!!! 2");
      break;
    }
    result = m_pDevice->WaitDmaNotification(m_uiDmaChannel);
    if (result == 0) {
      g_SdkLogger.WriteFormat(piece == 1 ? "Asi Dma WaitInterrupt fial!!! 1" : "Asi Dma WaitInterrupt fial!!! 2");
      break;
    }
    ptr += kTsElementWords * k;
    if (ptr >= m_uiEndWord) ptr = m_uiFirstWord;
    m_pBoardSupport->SetTsPlaybackWritePointer(ptr, channel);
    m_pBoardSupport->CommitTsPlaybackWritePointer(channel);
    done += k;
    source += static_cast<size_t>(kTsElementBytes) * k;
    k = n - done;
  }
  if (m_pDevice->UnlockDmaChannel(m_uiDmaChannel) == 0) g_SdkLogger.WriteFormat("Asi Dma unlock fial!!!");
  if (moved) *moved = done;
  return result;
}

}  // namespace iosdk
