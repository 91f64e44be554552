/*
 * Feeds video frames and audio blocks to the card's playback rings. Both classes follow one path:
 * checks first, then, with the DMA channel locked, the data is prepared in host memory and a
 * private helper transfers it. The board support holds the ring state; a channel object keeps only
 * its host buffers, its resampling state and the last time or number that went through. A
 * converting video type has to be chosen with SetFrameType before frames are written.
 */
#include "IOApi/Families/Plx/CPlxPlaybackChannel.h"

#include <cstring>

#include "IOApi/Card/AudioResampler.h"
#include "IOApi/Families/Plx/CPlxCaptureChannel.h"
#include "Runtime/pool_object.h"

namespace iosdk {

namespace {

constexpr uint32_t kBufferAlignment = 16;
constexpr uint32_t kDirectionToCard = 0;

// Base and size count 32-bit words while the DMA takes bytes. Video buffer 1 lies at (2073600 +
// 207360) * 4 = 9123840.
uint32_t card_address(uint32_t base, uint32_t size, uint32_t n) { return (base + size * n) * 4; }
// Empty is tested first: 1 is empty, 2 is full, 0 is anything between.
uint32_t status_of(uint32_t empty, uint32_t full) { return empty ? 1 : full ? 2 : 0; }

// Takes the pointer by reference and nulls it, so a later SetFrameType sees that it must allocate
// again.
void free_frame(uint8_t*& buffer) {
  if (buffer) _aligned_free(buffer);
  buffer = nullptr;
}

}  // namespace

// ---- video playback ------------------------------------------------------------------------------

CPlxVideoPlaybackChannel::CPlxVideoPlaybackChannel(CPlxBoardSupport* boardSupport)
    : m_pBoardSupport(boardSupport), m_pDevice(boardSupport ? boardSupport->m_pPlxDevice : nullptr) {}

CPlxVideoPlaybackChannel::~CPlxVideoPlaybackChannel() {
  free_frame(m_pConvertBuffer1);
  free_frame(m_pConvertBuffer2);
}

// The last time stamp and frame number stay as they are, so the next frame must still be newer
// than the last one sent.
uint32_t CPlxVideoPlaybackChannel::Flush() { return m_pBoardSupport->FlushVideoPlaybackBuffer(m_uiChannel); }

// Type 2 converts through one buffer, type 0 through two, and other types send the caller's frame
// directly and release both. Returns 1 even if an allocation gave null; the writes test for that.
uint32_t CPlxVideoPlaybackChannel::SetFrameType(uint32_t type) {
  m_uiFrameType = type;
  if (type == 2 || type == 0) {
    if (!m_pConvertBuffer1)
      m_pConvertBuffer1 = static_cast<uint8_t*>(_aligned_malloc(PlxFrame::kBytes, kBufferAlignment));
    if (type == 0 && !m_pConvertBuffer2)
      m_pConvertBuffer2 = static_cast<uint8_t*>(_aligned_malloc(PlxFrame::kBytes, kBufferAlignment));
  } else {
    free_frame(m_pConvertBuffer1);
    free_frame(m_pConvertBuffer2);
  }
  return 1;
}

uint32_t CPlxVideoPlaybackChannel::GetFrameType(uint32_t* type) {
  *type = m_uiFrameType;
  return 1;
}

uint32_t CPlxVideoPlaybackChannel::IsFull() { return m_pBoardSupport->IsVideoPlaybackBufferFull(m_uiChannel); }
uint32_t CPlxVideoPlaybackChannel::IsEmpty() { return m_pBoardSupport->IsVideoPlaybackBufferEmpty(m_uiChannel); }

uint32_t CPlxVideoPlaybackChannel::GetStatus(uint32_t* status) {
  *status = status_of(IsEmpty(), IsFull());
  return 1;
}

uint32_t CPlxVideoPlaybackChannel::GetFrameBeginTimeStamp(uint64_t* timeStamp) {
  return m_pBoardSupport->GetVideoPlaybackFrameBeginTimeStamp(timeStamp, m_uiChannel);
}

// The caller holds the DMA lock and has checked that the ring has room and the conversion buffers
// exist.
uint32_t CPlxVideoPlaybackChannel::transfer_frame(uint32_t w, const void* frame, bool noteFailure) {
  const void* source = frame;
  CImageConvert convert_image;
  const CSize size(PlxFrame::kWidth, PlxFrame::kHeight);
  if (m_uiFrameType == 2) {
    convert_image.BgraToYuv422(frame, PlxFrame::kHostStride, m_pConvertBuffer1, PlxFrame::kCardStride, size);
    source = m_pConvertBuffer1;
  } else if (m_uiFrameType == 0) {
    // Type 0 converts into the second buffer and copies the result to the first, so both
    // converting types transfer from buffer 1.
    convert_image.BgraToYuv422(frame, PlxFrame::kHostStride, m_pConvertBuffer2, PlxFrame::kCardStride, size);
    convert_image.Copy(m_pConvertBuffer2, PlxFrame::kCardStride, m_pConvertBuffer1, PlxFrame::kCardStride, size);
    source = m_pConvertBuffer1;
  }
  uint32_t ok = m_pDevice->DmaTransfer(m_uiDmaChannel, const_cast<void*>(source),
                                       card_address(m_uiBase, m_uiBufferSize, w), m_uiBufferSize * 4, kDirectionToCard);
  if (!ok) {
    if (noteFailure) swprintf(m_szMessage, kMessageChars, u"Wirte Dma Fail!!! \n");
    return 0;
  }
  // The source must stay untouched until this wait ends, and the ring may advance only then, or
  // the card could play a half-written buffer.
  ok = m_pDevice->WaitDmaNotification(m_uiDmaChannel);
  if (ok) m_pBoardSupport->AdvanceVideoPlaybackBuffer(m_uiChannel);
  return ok;
}

// Converted types need their buffers (inside the driver aligned allocations fail).
static bool buffers_missing(uint32_t type, const uint8_t* one, const uint8_t* two) {
  return (type == 0 || type == 2) && (!one || (type == 0 && !two));
}

uint32_t CPlxVideoPlaybackChannel::WriteOneVideoFrame(int64_t rtFrameTimeStamp, const void* frame) {
  // The last stamp starts at 0, so a first frame stamped 0 is skipped as well.
  if (rtFrameTimeStamp <= m_rtLastFrameTimeStamp) {
    swprintf(m_szMessage, kMessageChars,
             u"rtFrameTimeStamp <= m_rtLastFrameTimeStamp! rtFrameTimeStamp= %f  m_rtLastFrameTimeStamp = %f  \n",
             static_cast<double>(rtFrameTimeStamp), static_cast<double>(m_rtLastFrameTimeStamp));
    return 1;
  }
  if (IsFull()) return 0;
  if (buffers_missing(m_uiFrameType, m_pConvertBuffer1, m_pConvertBuffer2)) return 0;
  m_pDevice->LockDmaChannel(m_uiDmaChannel);
  uint32_t w = 0;
  m_pBoardSupport->GetVideoPlaybackBufferWriteNo(&w, m_uiChannel);
  m_pBoardSupport->SetPlaybackBufferAddress(static_cast<uint64_t>(rtFrameTimeStamp), m_uiChannel);
  const int64_t step = rtFrameTimeStamp - m_rtLastFrameTimeStamp;
  // Only notes the odd step; the frame is still sent. A step of 333667 (29.97 Hz) or 400000 (25
  // Hz) passes, 333333 is noted, and so is a first frame with a large stamp.
  if (step > kLongestStep || step < kShortestStep)
    swprintf(m_szMessage, kMessageChars,
             u"uiPlaybackBufferWrite TimeStamp! rtFrameTimeStamp= %f  m_rtLastFrameTimeStamp = %f  \n",
             static_cast<double>(rtFrameTimeStamp), static_cast<double>(m_rtLastFrameTimeStamp));
  const uint32_t ok = transfer_frame(w, frame, true);
  // Kept only after success, so a failed frame can be offered again with the same stamp.
  if (ok) m_rtLastFrameTimeStamp = rtFrameTimeStamp;
  m_pDevice->UnlockDmaChannel(m_uiDmaChannel);
  return ok;
}

// Same path keyed by a frame number, with its own last value: writes by time and by number don't
// hold each other back. Numbers must start above 0.
uint32_t CPlxVideoPlaybackChannel::WriteOneVideoFrameByNumber(uint32_t number, const void* frame) {
  if (number <= m_uiLastFrameNumber) return 1;
  if (IsFull()) return 0;
  if (buffers_missing(m_uiFrameType, m_pConvertBuffer1, m_pConvertBuffer2)) return 0;
  m_pDevice->LockDmaChannel(m_uiDmaChannel);
  uint32_t w = 0;
  m_pBoardSupport->GetVideoPlaybackBufferWriteNo(&w, m_uiChannel);
  m_pBoardSupport->WritePlaybackBufferAddressLow(number, m_uiChannel);
  const uint32_t ok = transfer_frame(w, frame, false);
  if (ok) m_uiLastFrameNumber = number;
  m_pDevice->UnlockDmaChannel(m_uiDmaChannel);
  return ok;
}

// ---- audio playback ------------------------------------------------------------------------------

CPlxAudioPlaybackChannel::CPlxAudioPlaybackChannel(CPlxBoardSupport* boardSupport)
    : m_pBoardSupport(boardSupport),
      m_pDevice(boardSupport ? boardSupport->m_pPlxDevice : nullptr),
      m_pTransfer(static_cast<uint32_t*>(sdk_pool_alloc(kTransferBytes))) {
  if (m_pTransfer) memset(m_pTransfer, 0, kTransferBytes);
}

CPlxAudioPlaybackChannel::~CPlxAudioPlaybackChannel() { pool_free(m_pTransfer); }

uint32_t CPlxAudioPlaybackChannel::Flush() { return m_pBoardSupport->FlushAudioPlaybackBuffer(m_uiChannel); }
uint32_t CPlxAudioPlaybackChannel::IsFull() { return m_pBoardSupport->IsAudioPlaybackBufferFull(m_uiChannel); }
uint32_t CPlxAudioPlaybackChannel::IsEmpty() { return m_pBoardSupport->IsAudioPlaybackBufferEmpty(m_uiChannel); }

uint32_t CPlxAudioPlaybackChannel::GetStatus(uint32_t* status) {
  *status = status_of(IsEmpty(), IsFull());
  return 1;
}

// Wide output takes precedence over resampling, and an unresampled block is copied as it is.
void CPlxAudioPlaybackChannel::fill(const void* block, uint32_t resample, uint32_t k, bool wide) {
  const uint32_t* in = static_cast<const uint32_t*>(block);
  if (wide) {
    // Splits each word of two 16-bit samples into two words, low half first, each sample in the
    // upper 16 bits. For example 0x56781234 becomes 0x12340000 and 0x56780002.
    for (uint32_t i = 0; i < kBlockFrames; i++) {
      m_pTransfer[2 * i] = in[i] << 16;
      m_pTransfer[2 * i + 1] = (in[i] & 0xFFFF0000u) | 2;
    }
  } else if (resample) {
    // The position and previous samples carry over from block to block so the output joins up; the
    // position restarts at phase 0, once in eight phases.
    if (k == 0) m_fPosition = 0.0f;
    uint32_t produced = 0;
    CPlxAudioCaptureChannel::ResampleLinear(static_cast<const int16_t*>(block), CPlxAudioCaptureChannel::kHostRate,
                                            kBlockFrames, reinterpret_cast<int16_t*>(m_pTransfer),
                                            CPlxAudioCaptureChannel::kCardRate, &produced, &m_fPosition,
                                            &m_iPreviousLeft, &m_iPreviousRight);
  } else {
    // The block size counts 32-bit words: 1920 words are 7680 bytes.
    memcpy(m_pTransfer, block, static_cast<size_t>(m_uiBlockSize) * 4);
  }
}

// Sends a whole ring buffer, 4096 * 4 = 16384 bytes by default, however much fill wrote. A buffer
// size above 8192 words would read past the transfer buffer and is refused.
uint32_t CPlxAudioPlaybackChannel::transfer_block(uint32_t w) {
  const uint32_t bytes = m_uiBufferSize * 4;
  if (bytes > kTransferBytes) return 0;
  uint32_t ok = m_pDevice->DmaTransfer(m_uiDmaChannel, m_pTransfer, card_address(m_uiBase, m_uiBufferSize, w), bytes,
                                       kDirectionToCard);
  if (ok) ok = m_pDevice->WaitDmaNotification(m_uiDmaChannel);
  if (ok) m_pBoardSupport->AdvanceAudioPlaybackBuffer(m_uiChannel);
  return ok;
}

uint32_t CPlxAudioPlaybackChannel::WriteOneAudioFrame(int64_t timeStamp, const void* block, uint32_t resample) {
  // The last time includes the field offset added below. After a block at 1000000 in 50 Hz it is
  // 1200000, and the next block must be later than that.
  if (timeStamp <= m_llLastTimeStamp) return 1;
  if (IsFull()) return 0;
  if (!m_pTransfer) return 0;
  m_pDevice->LockDmaChannel(m_uiDmaChannel);
  // The rate word follows the board support's standard: one field of 50 or 59.94 Hz ahead.
  m_uiRate = m_pBoardSupport->m_uiPalFlag ? 1 : 0;
  const int64_t t = timeStamp + (m_uiRate ? kPalFieldOffset : kNtscFieldOffset);
  uint32_t k = 0;
  if (!m_uiWide && resample) {
    // Turns 100-ns units into 20 ms fields, then field pairs, counted modulo 8. With t = 2000000
    // (200 ms) the field is 10, the pair 5 and k = 5.
    const uint64_t field = static_cast<uint64_t>(t) / 10 / 1000 / 20;
    k = static_cast<uint32_t>((field / 2) % 8);
    m_pBoardSupport->WriteAudioPlaybackRegisterEC(k, m_uiChannel);
  }
  // Filled under the lock because the transfer buffer and resampling state are shared by this
  // object's writes.
  fill(block, resample, k, m_uiWide != 0);
  uint32_t w = 0;
  m_pBoardSupport->GetAudioPlaybackBufferWriteNo(&w, m_uiChannel);
  m_pBoardSupport->SetAudioPlaybackBufferAddress(static_cast<uint64_t>(t), m_uiChannel);
  const uint32_t ok = transfer_block(w);
  if (ok) m_llLastTimeStamp = t;
  m_pDevice->UnlockDmaChannel(m_uiDmaChannel);
  return ok;
}

// Block numbers have their own last value, start above 0 and get no field offset.
uint32_t CPlxAudioPlaybackChannel::WriteOneAudioFrameByNumber(uint32_t number, const void* block, uint32_t resample) {
  if (number <= m_uiLastBlockNumber) return 1;
  if (IsFull()) return 0;
  if (!m_pTransfer) return 0;
  m_pDevice->LockDmaChannel(m_uiDmaChannel);
  // Two successive numbers share a phase: 16 and 17 give 0, 18 gives 1. This path doesn't use the
  // wide layout, whatever m_uiWide says.
  fill(block, resample, (number / 2) % 8, false);
  uint32_t w = 0;
  m_pBoardSupport->GetAudioPlaybackBufferWriteNo(&w, m_uiChannel);
  m_pBoardSupport->WriteAudioPlaybackBufferAddressLow(number, m_uiChannel);
  const uint32_t ok = transfer_block(w);
  if (ok) m_uiLastBlockNumber = number;
  m_pDevice->UnlockDmaChannel(m_uiDmaChannel);
  return ok;
}

}  // namespace iosdk
