/*
 * Pulls single video frames and audio blocks off the card into the caller's memory. In each class
 * the two public reads funnel into one private routine, where a null or non-null `number` selects
 * which tag of the buffer is fetched. Board support supplies the ring state and the request
 * handshake, while the bridge device moves the bytes. Converted video and all audio land first in
 * buffers owned by the channel object and are then reshaped for the caller; unconverted video goes
 * straight to the caller. For converted video, SetFrameType must have run before the first read,
 * because it allocates those buffers.
 */
#include "IOApi/Families/Plx/CPlxCaptureChannel.h"

#include <cmath>
#include <cstring>

#include "IOApi/Card/AudioResampler.h"
#include "Runtime/pool_object.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

constexpr uint32_t kBufferAlignment = 16;
constexpr uint32_t kDirectionToHost = 1;

// Base and size count 32-bit words, and the factor 4 makes the result a byte address. With the
// video defaults, buffer 1 lies at (414720 + 207360) * 4 = 2488320.
uint32_t card_address(uint32_t base, uint32_t size, uint32_t n) { return (base + size * n) * 4; }

// Empty is tested first, so it wins if both flags are set.
uint32_t status_of(uint32_t empty, uint32_t full) { return empty ? 1 : full ? 2 : 0; }

uint8_t* aligned_frame() { return static_cast<uint8_t*>(_aligned_malloc(PlxFrame::kBytes, kBufferAlignment)); }

// Takes the pointer by reference and nulls it, so a later SetFrameType sees the buffer as absent
// and allocates it again.
void free_frame(uint8_t*& buffer) {
  if (buffer) _aligned_free(buffer);
  buffer = nullptr;
}

}  // namespace

// ---- video capture -------------------------------------------------------------------------------

CPlxVideoCaptureChannel::CPlxVideoCaptureChannel(CPlxBoardSupport* boardSupport)
    : m_pBoardSupport(boardSupport), m_pDevice(boardSupport ? boardSupport->m_pPlxDevice : nullptr) {}

CPlxVideoCaptureChannel::~CPlxVideoCaptureChannel() {
  free_frame(m_pConvertBuffer1);
  free_frame(m_pConvertBuffer2);
}

uint32_t CPlxVideoCaptureChannel::Start() { return m_pBoardSupport->StartCaptureChannel(m_uiChannel); }
uint32_t CPlxVideoCaptureChannel::Stop() { return m_pBoardSupport->StopCaptureChannel(m_uiChannel); }

// Returns 1 even when an allocation fails; the missing buffer shows up later as a read that
// returns 0. Going from type 0 to type 2 keeps the second buffer, which then stays unused until
// type 0 returns or the object is destroyed.
uint32_t CPlxVideoCaptureChannel::SetFrameType(uint32_t type) {
  m_uiFrameType = type;
  if (type == 2 || type == 0) {
    if (!m_pConvertBuffer1) m_pConvertBuffer1 = aligned_frame();
    if (type == 0 && !m_pConvertBuffer2) m_pConvertBuffer2 = aligned_frame();
  } else {
    free_frame(m_pConvertBuffer1);
    free_frame(m_pConvertBuffer2);
  }
  return 1;
}

uint32_t CPlxVideoCaptureChannel::IsFull() { return m_pBoardSupport->IsVideoCaptureBufferFull(m_uiChannel); }
uint32_t CPlxVideoCaptureChannel::IsEmpty() { return m_pBoardSupport->IsVideoCaptureBufferEmpty(m_uiChannel); }

uint32_t CPlxVideoCaptureChannel::GetStatus(uint32_t* status) {
  *status = status_of(IsEmpty(), IsFull());
  return 1;
}

uint32_t CPlxVideoCaptureChannel::ReadOneVideoFrame(uint64_t* timeStamp, void* frame) {
  return read_frame(timeStamp, nullptr, frame);
}

uint32_t CPlxVideoCaptureChannel::ReadOneVideoFrameByNumber(uint32_t* number, void* frame) {
  return read_frame(nullptr, number, frame);
}

uint32_t CPlxVideoCaptureChannel::read_frame(uint64_t* timeStamp, uint32_t* number, void* frame) {
  if (IsEmpty()) return 0;
  // Converted types need their buffers (inside the driver aligned allocations fail).
  const bool convert = m_uiFrameType == 0 || m_uiFrameType == 2;
  if (convert && (!m_pConvertBuffer1 || (m_uiFrameType == 0 && !m_pConvertBuffer2))) return 0;
  CPlxBoardSupport* bs = m_pBoardSupport;
  m_pDevice->LockDmaChannel(m_uiDmaChannel);
  bs->SetChannelBit5(m_uiChannel);
  uint32_t ok = 0;
  uint32_t polls = 0;
  // Sleep(0) gives up the time slice between looks. A flag that never rises leaves `polls` equal
  // to kFlagPolls, which skips the transfer but still reaches the release and unlock below.
  while (!bs->GetVideoCaptureBufferFlag(m_uiChannel) && polls < kFlagPolls) {
    Sleep(0);
    polls++;
  }
  if (polls < kFlagPolls) {
    uint32_t n = 0;
    bs->GetVideoCaptureBufferReadNo(&n, m_uiChannel);
    if (number) {
      bs->GetBufferAddressRegisters(n, number, m_uiChannel);
    } else {
      bs->SetBufferAddressRegister(n, timeStamp, m_uiChannel);
    }
    // An unconverted frame needs 829440 bytes at `frame`, a converted one 2880 * 576 = 1658880.
    void* target = convert ? m_pConvertBuffer1 : frame;
    // The length is 207360 * 4 = 829440 bytes by default, exactly one conversion buffer, so
    // m_uiBufferSize must not grow beyond that for converted types.
    ok = m_pDevice->DmaTransfer(m_uiDmaChannel, target, card_address(m_uiBase, m_uiBufferSize, n),
                                m_uiBufferSize * 4, kDirectionToHost);
    if (ok) ok = m_pDevice->WaitDmaNotification(m_uiDmaChannel);
    if (ok) {
      CImageConvert convert_image;
      const CSize size(PlxFrame::kWidth, PlxFrame::kHeight);
      if (m_uiFrameType == 2) {
        convert_image.Yuv422ToBgra(m_pConvertBuffer1, PlxFrame::kCardStride, frame, PlxFrame::kHostStride, size,
                                   PlxFrame::kAlpha);
      } else if (m_uiFrameType == 0) {
        convert_image.Copy(m_pConvertBuffer1, PlxFrame::kCardStride, m_pConvertBuffer2, PlxFrame::kCardStride, size);
        convert_image.Yuv422ToBgra(m_pConvertBuffer2, PlxFrame::kCardStride, frame, PlxFrame::kHostStride, size,
                                   PlxFrame::kAlpha);
      }
      // Reached only after a completed transfer; a failed one leaves the ring where it was, so the
      // frame is not dropped.
      bs->AdvanceVideoCaptureBuffer(m_uiChannel);
    }
  }
  bs->ClearChannelBit5(m_uiChannel);
  m_pDevice->UnlockDmaChannel(m_uiDmaChannel);
  return ok;
}

// ---- audio capture -------------------------------------------------------------------------------

CPlxAudioCaptureChannel::CPlxAudioCaptureChannel(CPlxBoardSupport* boardSupport)
    : m_pBoardSupport(boardSupport),
      m_pDevice(boardSupport ? boardSupport->m_pPlxDevice : nullptr),
      m_pTransfer(static_cast<uint32_t*>(sdk_pool_alloc(kTransferBytes))),
      m_pHandOver(static_cast<uint32_t*>(sdk_pool_alloc(kTransferBytes))) {
  if (m_pTransfer) memset(m_pTransfer, 0, kTransferBytes);
  if (m_pHandOver) memset(m_pHandOver, 0, kTransferBytes);
}

CPlxAudioCaptureChannel::~CPlxAudioCaptureChannel() {
  pool_free(m_pTransfer);
  pool_free(m_pHandOver);
}

uint32_t CPlxAudioCaptureChannel::Start() { return m_pBoardSupport->StartPlaybackChannel(m_uiChannel); }
uint32_t CPlxAudioCaptureChannel::Stop() { return m_pBoardSupport->StopPlaybackChannel(m_uiChannel); }
uint32_t CPlxAudioCaptureChannel::IsFull() { return m_pBoardSupport->IsAudioCaptureBufferFull(m_uiChannel); }
uint32_t CPlxAudioCaptureChannel::IsEmpty() { return m_pBoardSupport->IsAudioCaptureBufferEmpty(m_uiChannel); }

uint32_t CPlxAudioCaptureChannel::GetStatus(uint32_t* status) {
  *status = status_of(IsEmpty(), IsFull());
  return 1;
}

uint32_t CPlxAudioCaptureChannel::ResampleLinear(const int16_t* in, double inRate, uint32_t inFrames, int16_t* out,
                                                 double outRate, uint32_t* outFrames, float* position,
                                                 int32_t* previousLeft, int32_t* previousRight) {
  if (inRate == 0.0 || outRate == 0.0) return 0;
  // The qualification is needed: inside the class the plain name finds this member, which would
  // call itself without end.
  return iosdk::ResampleLinear(in, inRate, inFrames, out, outRate, outFrames, position, previousLeft, previousRight);
}

uint32_t CPlxAudioCaptureChannel::ReadOneAudioFrame(uint64_t* timeStamp, void* block, uint32_t resample) {
  return read_block(timeStamp, nullptr, block, resample);
}

uint32_t CPlxAudioCaptureChannel::ReadOneAudioFrameByNumber(uint32_t* number, void* block, uint32_t resample) {
  return read_block(nullptr, number, block, resample);
}

uint32_t CPlxAudioCaptureChannel::read_block(uint64_t* timeStamp, uint32_t* number, void* block, uint32_t resample) {
  if (IsEmpty()) return 0;
  if (!m_pTransfer || !m_pHandOver) return 0;
  CPlxBoardSupport* bs = m_pBoardSupport;
  m_pDevice->LockDmaChannel(m_uiDmaChannel);
  bs->SetChannelBit9(m_uiChannel);
  uint32_t ok = 0;
  uint32_t n = 0;
  uint32_t polls = 0;
  while (!bs->GetAudioCaptureBufferFlag(m_uiChannel) && polls < kFlagPolls) {
    Sleep(0);
    polls++;
  }
  if (polls < kFlagPolls) {
    bs->GetAudioCaptureBufferReadNo(&n, m_uiChannel);
    if (number) {
      bs->SetAudioBufferAddressRegister(n, number, m_uiChannel);
    } else {
      bs->GetAudioCaptureBufferStamp(n, timeStamp, m_uiChannel);
    }
    const uint32_t bytes = m_uiBufferSize * 4;
    // The size test comes first, so an oversized buffer fails the read before any DMA starts. The
    // default of 4096 words is 16384 bytes, half of the transfer buffer.
    ok = bytes <= kTransferBytes &&
         m_pDevice->DmaTransfer(m_uiDmaChannel, m_pTransfer, card_address(m_uiBase, m_uiBufferSize, n), bytes,
                                kDirectionToHost);
    if (ok) ok = m_pDevice->WaitDmaNotification(m_uiDmaChannel);
    if (ok) bs->AdvanceAudioCaptureBuffer(m_uiChannel);
  }
  bs->ClearChannelBit9(m_uiChannel);
  m_pDevice->UnlockDmaChannel(m_uiDmaChannel);
  // Only a block that arrived is handed over.
  if (!ok) return 0;
  uint32_t* out = static_cast<uint32_t*>(block);
  // The wide layout takes precedence over `resample`. Each output word packs the upper halves of
  // two card words, the first into the low half: 0x12345678 and 0x9ABCDEF0 give 0x9ABC1234. The
  // 1920 outputs use 3840 card words.
  if (m_uiWide && !number) {
    for (uint32_t i = 0; i < kBlockFrames; i++)
      out[i] = (m_pTransfer[2 * i] >> 16) | (m_pTransfer[2 * i + 1] & 0xFFFF0000u);
  } else if (resample) {
    // A block of 1920 frames at 48000 Hz spans 2109.375 card frames, so whole frames line up only
    // every eight blocks (16875 frames). Blocks 2, 5 and 7 of that cycle take 2110 frames and the
    // others 2109, which adds up to 16875. A number of 10 gives k = 5, hence 2110 frames.
    const uint32_t k = (number ? *number / 2 : n) % 8;
    const uint32_t frames = k == 2 || k == 5 || k == 7 ? 2110 : 2109;
    const float start = static_cast<float>(k * 2109.375);
    // The starting fraction is derived from k for every block rather than carried over, so
    // rounding cannot build up and a skipped block does not shift it. For k = 5 the start is
    // 10546.875 and the fraction 0.875.
    m_fPosition = start - std::floor(start);
    uint32_t produced = 0;
    ResampleLinear(reinterpret_cast<const int16_t*>(m_pTransfer), kCardRate, frames,
                   reinterpret_cast<int16_t*>(m_pHandOver), kHostRate, &produced, &m_fPosition, &m_iPreviousLeft,
                   &m_iPreviousRight);
    // Hands over a fixed 7680 bytes, one 4-byte stereo frame for each of the 1920.
    memcpy(out, m_pHandOver, kBlockFrames * 4);
  } else {
    // The raw copy is sized by m_uiBlockSize in words, separately from the DMA length, and must
    // stay within the 8192 words of the transfer buffer.
    memcpy(out, m_pTransfer, static_cast<size_t>(m_uiBlockSize) * 4);
  }
  return 1;
}

}  // namespace iosdk
