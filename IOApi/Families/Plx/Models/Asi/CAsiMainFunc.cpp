/*
 * Builds the transport-stream capture and playback channels of the ASI cards, tears them down and
 * forwards requests to them. Open reads the packet length through the board support, constructs
 * each channel, hands it a ring region in Init and, with hardware, a DMA channel where the engine
 * calls for one. From then on the Ts calls pick the channel object and pass the request on; a null
 * pointer marks a channel that is not built and answers 0. Enable and Disable answer 1 without
 * hardware before they look at the object or its number. Close disables each channel before
 * releasing it.
 */
#include "IOApi/Families/Plx/Models/Asi/CAsiMainFunc.h"

#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

namespace {

constexpr uint32_t kShortPacket = 188;
constexpr uint32_t kLongPacket = 204;

// Only setting 1 selects 204 bytes; 0 and every other value give 188.
uint32_t PacketBytes(uint32_t setting) { return setting == 1 ? kLongPacket : kShortPacket; }

// The query's result is not checked: the setting starts at 0, so a query that writes nothing
// yields 188.
uint32_t ReadLength(CPlxBoardSupport* board, uint32_t channel) {
  uint32_t setting = 0;
  board->TsGetAsiPacketLength(&setting, channel);
  return PacketBytes(setting);
}

// Takes the pointer by reference and nulls it, so overlapping paths, such as Close followed by the
// destructor, release an object only once.
template <class T>
void Release(T*& channel) {
  if (!channel) return;
  channel->Uninit();
  delete channel;
  channel = nullptr;
}

// First index is the channel, second is 0 for the region's first value and 1 for its end, the
// order in which Init takes them.
constexpr uint32_t kCaptureRegion[2][2] = {{kTsCaptureRing0First, kTsCaptureRing0End},
                                           {kTsCaptureRing1First, kTsCaptureRing1End}};
constexpr uint32_t kPlaybackRegion[2][2] = {{kTsPlaybackRing0First, kTsPlaybackRing0End},
                                            {kTsPlaybackRing1First, kTsPlaybackRing1End}};

}  // namespace

// ---------------------------------------------------------------- Px5000asiio

CPx5000asiioMainFunc::~CPx5000asiioMainFunc() { DropTsChannels(); }

void CPx5000asiioMainFunc::DropTsChannels() {
  Release(m_pCapture);
  Release(m_pPlayback);
}

void CPx5000asiioMainFunc::DeleteChannels() {
  DropTsChannels();
  CPlxMainFunc::DeleteChannels();
}

// The base opens first because the lines below set the DMA channel on objects it builds. A later
// failure returns 0 with the channels made so far still held in the members; Close, the next Open
// or the destructor releases them.
uint32_t CPx5000asiioMainFunc::Open(uint32_t /*firstOverall*/, uint32_t firstInProcess) {
  if (!CPlxMainFunc::Open(firstInProcess, firstInProcess)) return 0;
  // Cards share two DMA channels by parity: card 2 gets 0, card 3 gets 1. The audio, video and
  // transport-stream objects of one card all use the same one.
  const uint32_t dma = m_uiAsiCardNumber % 2;
  // Only the channel-0 objects the base built.
  if (m_apAudioCapture[0]) m_apAudioCapture[0]->m_uiDmaChannel = dma;
  if (m_apAudioPlayback[0]) m_apAudioPlayback[0]->m_uiDmaChannel = dma;
  if (m_apVideoCapture[0]) m_apVideoCapture[0]->m_uiDmaChannel = dma;
  if (m_apVideoPlayback[0]) m_apVideoPlayback[0]->m_uiDmaChannel = dma;
  const uint32_t playbackLength = ReadLength(m_pAsiBoardSupport, 0);
  // An open without a close replaces the channels.
  DropTsChannels();
  // Capture starts at 188 bytes whatever the board's setting; only playback takes the length read
  // above. Both use the ring 1 regions with channel number 0.
  m_pCapture = new CTsCapture(m_pAsiBoardSupport, m_uiNoHardware, m_uiAsiCardNumber, &g_SdkLogger);
  if (!m_pCapture || !m_pCapture->Init(kShortPacket, kTsCaptureRing1First, kTsCaptureRing1End, 0)) return 0;
  if (!m_uiNoHardware && !m_pCapture->SetDmaChannel(dma)) return 0;
  m_pPlayback = new CTsPlayback(m_pAsiBoardSupport, 0, m_uiAsiCardNumber, &g_SdkLogger);
  if (!m_pPlayback || !m_pPlayback->Init(playbackLength, kTsPlaybackRing1First, kTsPlaybackRing1End, 0)) return 0;
  if (!m_uiNoHardware && !m_pPlayback->SetDmaChannel(dma)) return 0;
  return 1;
}

// The results of the two disables are ignored, so a channel that was never built does not stop the
// close. The base closes last.
uint32_t CPx5000asiioMainFunc::Close(uint32_t lastOverall, uint32_t lastInProcess) {
  TsCaptureDisable(0);
  Release(m_pCapture);
  TsPlaybackDisable(0);
  Release(m_pPlayback);
  return CPlxMainFunc::Close(lastOverall, lastInProcess);
}

uint32_t CPx5000asiioMainFunc::TsCaptureEnable(uint32_t) {
  if (m_uiNoHardware) return 1;
  return m_pCapture ? m_pCapture->Enable() : 0;
}

uint32_t CPx5000asiioMainFunc::TsCaptureDisable(uint32_t) {
  if (m_uiNoHardware) return 1;
  return m_pCapture ? m_pCapture->Disable() : 0;
}

// Zeroes the count when there is no channel, so a caller that looks only at the count sees nothing
// to read. There is no shortcut without hardware here: the channel object answers.
uint32_t CPx5000asiioMainFunc::TsCaptureGetFillBufferNum(uint32_t* count) {
  if (!m_pCapture) {
    if (count) *count = 0;
    return 0;
  }
  return m_pCapture->GetFillBufferNum(count);
}

uint32_t CPx5000asiioMainFunc::TsCaptureReadPacketsFromBuffer(uint8_t* buffer, uint32_t count) {
  return m_pCapture ? m_pCapture->ReadPacketsFromBuffer(buffer, count) : 0;
}

// Numbers 0 to 7 all reach the single playback channel; 8 and above answer 0, but only with
// hardware.
uint32_t CPx5000asiioMainFunc::TsPlaybackEnable(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  if (!m_pPlayback || channel > kMaxPlaybackChannel) return 0;
  return m_pPlayback->Enable() ? 1 : 0;
}

uint32_t CPx5000asiioMainFunc::TsPlaybackDisable(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  if (channel > kMaxPlaybackChannel || !m_pPlayback) return 0;
  return m_pPlayback->Disable() ? 1 : 0;
}

uint32_t CPx5000asiioMainFunc::TsPlaybackGetEmptyBufferNum(uint32_t* count) {
  if (!m_pPlayback) {
    if (count) *count = 0;
    return 0;
  }
  return m_pPlayback->GetEmptyBufferNum(count);
}

uint32_t CPx5000asiioMainFunc::TsPlaybackGetActualEmptyBufferNum(uint32_t* count) {
  if (!m_pPlayback) {
    if (count) *count = 0;
    return 0;
  }
  return m_pPlayback->GetActualEmptyBufferNum(count);
}

uint32_t CPx5000asiioMainFunc::TsPlaybackWritePacketsToBuffer(const uint8_t* buffer, uint32_t count) {
  return m_pPlayback ? m_pPlayback->WritePacketsToBuffer(buffer, count) : 0;
}

// Works only between Open and Close: without a playback object the rate is dropped, not kept for
// the next open.
uint32_t CPx5000asiioMainFunc::TsPlaybackSetBitRate(uint32_t rate) {
  return m_pPlayback ? m_pPlayback->SetBitRate(rate) : 0;
}

uint32_t CPx5000asiioMainFunc::TsSetAsiCodeRateTrackStart(uint32_t mode) {
  return m_pPlayback ? m_pPlayback->SetAsiCodeRateTrackStart(mode) : 0;
}

// ---------------------------------------------------------------- Px5500asiio, Px5600asiio

CAsiTwinMainFunc::~CAsiTwinMainFunc() {
  for (uint32_t ch = 0; ch < kChannels; ch++) DropChannel(ch);
}

// Either entry may be null: an engine with one playback channel fills only playback entry 0.
void CAsiTwinMainFunc::DropChannel(uint32_t channel) {
  Release(m_apCapture[channel]);
  Release(m_apPlayback[channel]);
}

void CAsiTwinMainFunc::DeleteChannels() {
  for (uint32_t ch = 0; ch < kChannels; ch++) DropChannel(ch);
  CPlxMainFunc::DeleteChannels();
}

// With one playback channel, number 5 reaches entry 0 and 8 gets null; with two, 1 reaches entry 1
// and 2 gets null.
CTsPlayback* CAsiTwinMainFunc::Playback(uint32_t channel) const {
  if (m_rEngine.playbackChannels == 1) return channel <= kMaxPlaybackChannel ? m_apPlayback[0] : nullptr;
  return channel < kChannels ? m_apPlayback[channel] : nullptr;
}

uint32_t CAsiTwinMainFunc::Open(uint32_t, uint32_t) {
  uint32_t length = kShortPacket;
  for (uint32_t ch = 0; ch < kChannels; ch++) DropChannel(ch);
  for (uint32_t ch = 0; ch < kChannels; ch++) {
    length = ReadLength(m_pAsiBoardSupport, ch);
    // A reference to the array entry, so the member owns the object from its creation and an early
    // return leaves it where DropChannel finds it.
    CTsCapture*& capture = m_apCapture[ch];
    capture = new CTsCapture(m_pAsiBoardSupport, m_uiNoHardware, m_uiAsiCardNumber, &g_SdkLogger);
    if (!capture || !capture->Init(length, kCaptureRegion[ch][0], kCaptureRegion[ch][1], ch)) return 0;
    if (m_rEngine.captureDmaChannels && !m_uiNoHardware && !capture->SetDmaChannel(ch)) return 0;
    capture->m_uiChannel = ch;
    // An engine with a single playback channel builds it after the loop.
    if (m_rEngine.playbackChannels < kChannels) continue;
    CTsPlayback*& playback = m_apPlayback[ch];
    playback = new CTsPlayback(m_pAsiBoardSupport, 0, m_uiAsiCardNumber, &g_SdkLogger);
    if (!playback || !playback->Init(length, kPlaybackRegion[ch][0], kPlaybackRegion[ch][1], ch)) return 0;
    if (!m_uiNoHardware && !playback->SetDmaChannel(ch)) return 0;
    playback->m_uiChannel = ch;
  }
  // If channel 0 read 188 and channel 1 read 204, this one playback channel runs at 204.
  if (m_rEngine.playbackChannels == 1) {
    // The length read last, channel 1's.
    CTsPlayback*& playback = m_apPlayback[0];
    playback = new CTsPlayback(m_pAsiBoardSupport, 0, m_uiAsiCardNumber, &g_SdkLogger);
    if (!playback || !playback->Init(length, kPlaybackRegion[0][0], kPlaybackRegion[0][1], 0)) return 0;
    if (!m_uiNoHardware && !playback->SetDmaChannel(0)) return 0;
    playback->m_uiChannel = 0;
  }
  // Reached only when every channel is built; an early return leaves the flag as it was.
  m_uiClosed = 0;
  return 1;
}

uint32_t CAsiTwinMainFunc::Close(uint32_t, uint32_t) {
  // With closedFlag the constructor starts the flag at 1, so a close before the first open also
  // returns here.
  if (m_rEngine.closedFlag) {
    if (m_uiClosed) return 1;
    m_uiClosed = 1;
  }
  for (uint32_t ch = 0; ch < kChannels; ch++) {
    TsCaptureDisable(ch);
    Release(m_apCapture[ch]);
    // With one playback channel, pass 0 disables and releases entry 0; pass 1 maps to entry 0
    // again, finds it null and does nothing.
    TsPlaybackDisable(ch);
    Release(m_apPlayback[ch]);
  }
  return 1;
}

uint32_t CAsiTwinMainFunc::TsCaptureEnable(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  CTsCapture* capture = Capture(channel);
  return capture ? capture->Enable() : 0;
}

uint32_t CAsiTwinMainFunc::TsCaptureDisable(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  CTsCapture* capture = Capture(channel);
  return capture ? capture->Disable() : 0;
}

uint32_t CAsiTwinMainFunc::TsCaptureGetFillBufferNum(uint32_t* count, uint32_t channel) {
  CTsCapture* capture = Capture(channel);
  if (!capture) {
    if (count) *count = 0;
    return 0;
  }
  return capture->GetFillBufferNum(count);
}

uint32_t CAsiTwinMainFunc::TsCaptureReadPacketsFromBuffer(uint8_t* buffer, uint32_t count, uint32_t channel) {
  CTsCapture* capture = Capture(channel);
  return capture ? capture->ReadPacketsFromBuffer(buffer, count) : 0;
}

// Without hardware even an out-of-range channel number answers 1; with it, Playback decides which
// numbers are valid.
uint32_t CAsiTwinMainFunc::TsPlaybackEnable(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  CTsPlayback* playback = Playback(channel);
  return playback && playback->Enable() ? 1 : 0;
}

uint32_t CAsiTwinMainFunc::TsPlaybackDisable(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  CTsPlayback* playback = Playback(channel);
  return playback && playback->Disable() ? 1 : 0;
}

uint32_t CAsiTwinMainFunc::TsPlaybackGetEmptyBufferNum(uint32_t* count, uint32_t channel) {
  CTsPlayback* playback = Playback(channel);
  if (!playback) {
    if (count) *count = 0;
    return 0;
  }
  return playback->GetEmptyBufferNum(count);
}

uint32_t CAsiTwinMainFunc::TsPlaybackWritePacketsToBuffer(const uint8_t* buffer, uint32_t count, uint32_t channel) {
  CTsPlayback* playback = Playback(channel);
  return playback ? playback->WritePacketsToBuffer(buffer, count) : 0;
}

// On the engine with one playback channel, calls with different numbers below 8 set the rate of
// the same object, so the last one counts.
uint32_t CAsiTwinMainFunc::TsPlaybackSetBitRate(uint32_t rate, uint32_t channel) {
  CTsPlayback* playback = Playback(channel);
  return playback ? playback->SetBitRate(rate) : 0;
}

uint32_t CAsiTwinMainFunc::TsSetAsiCodeRateTrackStart(uint32_t mode, uint32_t channel) {
  CTsPlayback* playback = Playback(channel);
  return playback ? playback->SetAsiCodeRateTrackStart(mode) : 0;
}

}  // namespace iosdk
