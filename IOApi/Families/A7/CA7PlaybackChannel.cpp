/*
 * Moves audio blocks and video frames from host memory into a channel's ring in card memory. Both
 * Write methods follow the same order: leave if the ring is full, fetch the write number, take the
 * ring's base and stride from the device's channel layout, transfer by DMA, set the time stamp,
 * then advance the ring. The stamp and the advance come last, so a failed transfer leaves the ring
 * position where it was and Write answers 0.
 */
#include "IOApi/Families/A7/CA7PlaybackChannel.h"

#include <cstring>

#include "IOApi/Card/AudioResampler.h"

namespace iosdk {

namespace {

constexpr uint32_t kRingNumbers = 8;
constexpr uint32_t kRaRevevoZoCardType = 0x7170;

// Base and stride of one of the channel's rings; false without a layout.
bool RingLayout(const CA7CardDevice* device, uint32_t channel, uint32_t baseWord, uint32_t* base, uint32_t* stride) {
  // The channel is checked before it indexes m_ChannelLayout; on false, base and stride stay as
  // the caller set them.
  if (device == nullptr || channel >= kChannelLayouts) return false;
  *base = device->m_ChannelLayout[channel].words[baseWord];
  *stride = device->m_ChannelLayout[channel].words[baseWord + 1];
  return true;
}

}  // namespace

CA7AudioPlaybackChannel::CA7AudioPlaybackChannel(CA7AioBoardSupport* boardSupport, uint32_t channel)
    : m_pBoardSupport(boardSupport), m_pCardDevice(boardSupport->m_pCardDevice), m_uiChannel(channel) {}

CA7AudioPlaybackChannel::~CA7AudioPlaybackChannel() {
  if (m_hHandle != INVALID_HANDLE_VALUE) CloseHandle(m_hHandle);
  m_hHandle = INVALID_HANDLE_VALUE;
}

uint32_t CA7AudioPlaybackChannel::Write(uint64_t stamp, uint8_t* block) {
  if (m_pBoardSupport->IsAudioPlaybackBufferFull(m_uiChannel) == 1) return 0;
  uint32_t n = 0;
  // The ring has eight blocks: a larger number would address past it.
  if (!m_pBoardSupport->GetAudioPlaybackBufferWriteNo(&n, m_uiChannel) || n >= kRingNumbers) return 0;
  uint32_t base = 0;
  uint32_t stride = 0;
  if (!RingLayout(m_pCardDevice, m_uiChannel, ChannelCardMemoryLayout::kAudioPlaybackBase, &base, &stride)) return 0;
  // The transfer length is the whole stride, so the caller's block must hold at least that many
  // bytes. Write number 3 goes to base + 3 * stride.
  if (!m_pBoardSupport->DmaToCard(block, stride, base + stride * n)) return 0;
  m_pBoardSupport->SetAudioPlaybackFrameTime(stamp, m_uiChannel);
  m_pBoardSupport->AdvanceAudioPlaybackBuffer(m_uiChannel);
  return 1;
}

uint32_t CA7AudioPlaybackChannel::ResampleLinear(const int16_t* in, double inRate, uint32_t inFrames, int16_t* out,
                                                 double outRate, uint32_t* outFrames, float* position,
                                                 int32_t* previousLeft, int32_t* previousRight) {
  // The iosdk:: prefix is needed: without it the name would resolve to this member and call itself
  // for ever.
  return iosdk::ResampleLinear(in, inRate, inFrames, out, outRate, outFrames, position, previousLeft, previousRight);
}

CA7VideoPlaybackChannel::CA7VideoPlaybackChannel(CA7AioBoardSupport* boardSupport, uint32_t channel)
    : m_pBoardSupport(boardSupport), m_pCardDevice(boardSupport->m_pCardDevice), m_uiChannel(channel) {}

uint32_t CA7VideoPlaybackChannel::Write(uint64_t stamp, uint8_t* frame) {
  if (m_pBoardSupport->IsVideoPlaybackBufferFull(m_uiChannel) == 1) return 0;
  uint32_t n = 0;
  if (!m_pBoardSupport->GetVideoPlaybackBufferWriteNo(&n, m_uiChannel) || n >= kPlaybackFrames) return 0;
  const uint32_t mode = m_uiChannel < CA7BoardSupport::kChannels ? m_pBoardSupport->m_aRenderModes[m_uiChannel] : 255;
  VideoModeInfo info;
  m_pBoardSupport->GetVideoModeInfo(mode, m_uiChannel, &info);
  const uint64_t bytesPerPixel = m_pBoardSupport->m_uiCardType == kRaRevevoZoCardType ? 4 : 2;
  // Widening width first keeps the product in 64 bits. A 720 x 486 picture at 2 bytes per pixel
  // gives 699840 bytes, which rounds up to 700416 (684 * 1024).
  const uint64_t bytes = static_cast<uint64_t>(info.width) * info.height * bytesPerPixel;
  // 0xFFFFFC00 is the largest multiple of 1024 that fits in 32 bits; a larger count could not be
  // rounded up without wrapping.
  if (bytes > 0xFFFFFC00ull) return 0;
  const uint32_t size = CA7CardDevice::RoundUp1024(static_cast<uint32_t>(bytes));
  uint32_t base = 0;
  uint32_t stride = 0;
  if (!RingLayout(m_pCardDevice, m_uiChannel, ChannelCardMemoryLayout::kVideoPlaybackBase, &base, &stride)) return 0;
  // The rounded size is transferred, so the frame buffer must be readable up to the next multiple
  // of 1024 bytes.
  if (!m_pBoardSupport->DmaToCard(frame, size, base + stride * n)) return 0;
  m_pBoardSupport->SetVideoPlaybackFrameTime(stamp, m_uiChannel);
  m_pBoardSupport->AdvanceVideoPlaybackBuffer(m_uiChannel);
  return 1;
}

void CA7VideoPlaybackChannel::WidenLines(const uint8_t* source, uint8_t* destination, uint32_t lines,
                                         uint32_t sourcePitch, uint32_t destinationPitch) {
  if (source == nullptr || destination == nullptr || lines > 576 || sourcePitch >= 721 || destinationPitch >= 801)
    return;
  for (uint32_t line = 0; line < lines; ++line)
    memcpy(destination + static_cast<size_t>(line) * destinationPitch * 2,
           source + static_cast<size_t>(line) * sourcePitch * 2, 1440);
}

}  // namespace iosdk
