// The Xilinx I/O audio channels: block reads and writes over the card's audio rings.
#include "IOApi/Families/Xilinx/Engine/CXilinxAudioChannels.h"

#include <cstring>

#include "IOApi/Card/AudioResampler.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

// Valid block numbers are 0 to 7. Eight blocks of 30,720 bytes make 245,760, so the capture ring
// that starts at 82,944,000 ends at 83,189,760, where the playback ring begins.
constexpr uint32_t kRingBuffers = 8;
constexpr uint32_t kFlagPolls = 10;
// More than the ring's eight blocks, so a full ring can be drained, while the loop still ends if
// the ring never reports empty.
constexpr uint32_t kDrainAdvances = 11;
constexpr uint32_t kAudioKind = 1;
constexpr uint32_t kToHost = 0;
constexpr uint32_t kToCard = 1;

}  // namespace

// ---- capture -------------------------------------------------------------------------------------

CXilinxAudioCaptureChannel::CXilinxAudioCaptureChannel(XilinxIoCardBoardSupport* boardSupport)
    : m_pBoardSupport(boardSupport), m_pIoDevice(boardSupport ? boardSupport->m_pIoDevice : nullptr) {}

uint32_t CXilinxAudioCaptureChannel::Start() { return m_pBoardSupport->StartPlaybackChannel(m_uiBoardChannel); }

uint32_t CXilinxAudioCaptureChannel::Stop() {
  const uint32_t result = m_pBoardSupport->StopPlaybackChannel(m_uiBoardChannel);
  // The ring is drained only after a successful stop, so that blocks left from this run are not
  // returned as the first ones of the next.
  if (result)
    for (uint32_t i = 0; i < kDrainAdvances && !m_pBoardSupport->IsAudioCaptureBufferEmpty(m_uiBoardChannel); ++i)
      m_pBoardSupport->AdvanceAudioCaptureBuffer(m_uiBoardChannel);
  return result;
}

uint32_t CXilinxAudioCaptureChannel::IsFull() { return m_pBoardSupport->IsAudioCaptureBufferFull(m_uiBoardChannel); }
uint32_t CXilinxAudioCaptureChannel::IsEmpty() { return m_pBoardSupport->IsAudioCaptureBufferEmpty(m_uiBoardChannel); }

uint32_t CXilinxAudioCaptureChannel::GetStatus(uint32_t* status) {
  // Empty is tested first and wins over full. A null status pointer is accepted.
  const uint32_t value = IsEmpty() ? 1 : IsFull() ? 2 : 0;
  if (status) *status = value;
  return 1;
}

// Requests a buffer, waits for its ready flag, then takes its number and time stamp before moving
// the data. The returns ahead of the transfer do not advance the ring.
uint32_t CXilinxAudioCaptureChannel::ReadOneAudioFrame(uint64_t* timeStamp, uint8_t* block,
                                                       uint32_t /*audioOption*/) {
  XilinxIoCardBoardSupport* board = m_pBoardSupport;
  const uint32_t c = m_uiBoardChannel;
  if (board->IsAudioCaptureBufferEmpty(c)) return 0;
  board->RequestAudioCaptureBuffer(c);
  bool ready = false;
  for (uint32_t poll = 0; poll < kFlagPolls && !ready; ++poll) {
    // The first poll runs at once; each later one gives up the time slice first, so ten polls
    // yield at most nine times.
    if (poll > 0) Sleep(0);
    ready = board->GetAudioCaptureBufferFlag(c) != 0;
  }
  if (!ready) return 0;
  // Starts one past the last valid number, so a call that stores nothing cannot pass for block 0.
  uint32_t n = kRingBuffers;
  board->GetAudioCaptureBufferReadNo(&n, c);
  uint64_t stamp = 0;
  if (!board->GetAudioCaptureBufferTimeStamp(n, &stamp, c)) return 0;
  if (timeStamp) *timeStamp = stamp;
  // With a null block the transfer is skipped and the result stays 0, yet the stamp is delivered
  // and the ring advances, which discards the block.
  uint32_t ok = 0;
  if (block) {
    // Clearing first means a transfer that fails without writing leaves silence, not the caller's
    // old samples.
    std::memset(block, 0, kBlockBytes);
    ok = m_pIoDevice ? m_pIoDevice->DmaTransfer(kAudioKind, block, n, kBlockBytes, kToHost) : 0;
  }
  // Runs after a failed transfer as well, so a bad block is dropped and not read again.
  board->AdvanceAudioCaptureBuffer(c);
  m_uiLastBlock = n;
  return ok;
}

uint32_t CXilinxAudioCaptureChannel::ResampleLinear(const int16_t* in, double inRate, uint32_t inFrames, int16_t* out,
                                                    double outRate, uint32_t* outFrames, float* position,
                                                    int32_t* previousLeft, int32_t* previousRight) {
  // The namespace qualifier is needed: the bare name would find this member and recurse. The
  // position and previous samples belong to the caller, since the channel keeps no resampling
  // state.
  return iosdk::ResampleLinear(in, inRate, inFrames, out, outRate, outFrames, position, previousLeft, previousRight);
}

// ---- playback ------------------------------------------------------------------------------------

CXilinxAudioPlaybackChannel::CXilinxAudioPlaybackChannel(XilinxIoCardBoardSupport* boardSupport)
    : m_pBoardSupport(boardSupport), m_pIoDevice(boardSupport ? boardSupport->m_pIoDevice : nullptr) {}

uint32_t CXilinxAudioPlaybackChannel::Flush() { return m_pBoardSupport->FlushAudioPlaybackBuffer(m_uiBoardChannel); }

uint32_t CXilinxAudioPlaybackChannel::IsFull() { return m_pBoardSupport->IsAudioPlaybackBufferFull(m_uiBoardChannel); }
uint32_t CXilinxAudioPlaybackChannel::IsEmpty() {
  return m_pBoardSupport->IsAudioPlaybackBufferEmpty(m_uiBoardChannel);
}

uint32_t CXilinxAudioPlaybackChannel::GetStatus(uint32_t* status) {
  // Unlike the capture status, an empty ring is not told apart here: it gives 0, as a partly
  // filled one does.
  const uint32_t value = IsFull() ? 2 : 0;
  if (status) *status = value;
  return 1;
}

uint32_t CXilinxAudioPlaybackChannel::WriteOneAudioFrame(uint64_t timeStamp, uint8_t* block,
                                                         uint32_t /*audioOption*/) {
  XilinxIoCardBoardSupport* board = m_pBoardSupport;
  if (board->IsAudioPlaybackBufferFull(0)) return 0;
  if (board->IsAudioPlaybackBufferEmpty(0)) OutputDebugStringW(u" \n AudioPlaybackBufferEmpty!!!! ");
  uint32_t w = kRingBuffers;
  // The number is checked before it is used to address card memory, because 8 would lie past the
  // playback ring.
  if (!board->GetAudioPlaybackBufferWriteNo(&w, m_uiBoardChannel) || w >= kRingBuffers) return 0;
  // The time is set before the advance. If the transfer fails the ring stays put, and the next
  // call sets the time again.
  board->SetAudioPlaybackFrameTime(timeStamp, 0);
  // By the ring layout, w = 3 lands at 83,189,760 + 3 x 30,720 = 83,281,920.
  const uint32_t ok = block && m_pIoDevice ? m_pIoDevice->DmaTransfer(kAudioKind, block, w, kBlockBytes, kToCard) : 0;
  if (ok) board->AdvanceAudioPlaybackBuffer(0);
  return ok;
}

uint32_t CXilinxAudioPlaybackChannel::ResampleLinear(const int16_t* in, double inRate, uint32_t inFrames, int16_t* out,
                                                     double outRate, uint32_t* outFrames, float* position,
                                                     int32_t* previousLeft, int32_t* previousRight) {
  return iosdk::ResampleLinear(in, inRate, inFrames, out, outRate, outFrames, position, previousLeft, previousRight);
}

}  // namespace iosdk
