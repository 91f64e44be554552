/*
 * Runs the audio and video channels of a bridge card as four tables of channel objects, one table
 * for each kind. The open that is first both overall and in the process writes the layout records
 * and builds the objects from them; the matching last close stops the captures and deletes the
 * objects. In between, a channel call looks up its object through a getter that checks the channel
 * count, and passes the call on. ClearCurrentScreen bypasses the channel objects and sends frames
 * through the card device's DMA directly.
 */
#include "IOApi/Families/Plx/CPlxMainFunc.h"

#include "Runtime/pool_object.h"
#include "Runtime/runtime.h"
#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

namespace {

constexpr uint32_t kDirectionToCard = 0;
constexpr uint32_t kNoHardwareAudioPauseMs = 5;
constexpr uint32_t kNoHardwareVideoPauseMs = 30;

// Layout of channels 0 and 1: bases in words; audio sizes double in the wide layout.
constexpr uint32_t kAudioCaptureBase[2] = {0x38F400, 0x78F400};
// The distance from capture to playback base is eight buffers: 0x397400 - 0x38F400 = 0x8000 = 8 *
// 4096. Wide buffers double that to 0x10000, which is why playback needs a second base while
// capture keeps its own. Changing a buffer size means moving these bases as well.
constexpr uint32_t kAudioPlaybackBase[2] = {0x397400, 0x797400};
constexpr uint32_t kAudioPlaybackWideBase[2] = {0x39F400, 0x79F400};
// Video follows the same spacing: 414720 + 8 * 207360 = 2073600, and eight playback buffers from
// there end at 0x38F400, where audio capture begins. Channel 1 repeats channel 0's layout 0x400000
// words higher.
constexpr uint32_t kVideoCaptureBase[2] = {414720, 4609024};
constexpr uint32_t kVideoPlaybackBase[2] = {2073600, 6267904};
constexpr uint32_t kAudioBuffer = 4096, kAudioBufferWide = 8192;
constexpr uint32_t kAudioBlock = 1920, kAudioBlockWide = 3840;
constexpr uint32_t kVideoBuffer = 207360;

// Entries are set to null after the delete, so a second pass over the same table does nothing.
template <typename T>
void delete_entries(T* (&table)[CPlxMainFunc::kTableEntries]) {
  for (T*& entry : table) {
    delete entry;
    entry = nullptr;
  }
}

// The engine's channel objects of `kind`, each over its board support and placed by the kind's
// layout record, the first on DMA channel 0 and the others on 1. A capture object is kept in its
// entry before its start, so that a close deletes it whatever the start answers. False when an
// object could not be allocated or a start failed.
template <typename T>
bool build_channels(T* (&table)[CPlxMainFunc::kTableEntries], const CPlxMainFunc& engine, CPlxMainFunc::Kind kind) {
  for (uint32_t i = 0; i < engine.m_auiChannelCount[kind] && i < CPlxMainFunc::kTableEntries; i++) {
    auto* channel = new T(engine.m_pPlxBoardSupport);
    if (!channel) return false;
    const ChannelLayoutRecord& r = engine.m_aLayout[kind][i];
    channel->m_uiChannel = r.uiChannel;
    // Channel types without a block size member skip this branch at compile time, so their
    // records' wide flag and block size go unused.
    if constexpr (requires(T* t) { t->m_uiBlockSize; }) {
      channel->m_uiWide = r.uiWide;
      channel->m_uiBlockSize = r.uiBlockSize;
    }
    channel->m_uiBase = r.uiBase;
    channel->m_uiBufferSize = r.uiBufferSize;
    channel->m_uiDmaChannel = i == 0 ? 0 : 1;
    table[i] = channel;
    // The start comes after the fields are filled, so that the channel does not run with an unset
    // base, size or DMA channel. Types without a Start() without arguments are only built.
    if constexpr (requires(T* t) { t->Start(); }) {
      if (!channel->Start()) return false;
    }
  }
  return true;
}

}  // namespace

CPlxMainFunc::CPlxMainFunc(uint32_t cardNumber, CPlxBoardSupport* boardSupport, CDmaRequestQueue* queue)
    : CPlxMainFuncBase(cardNumber, boardSupport), m_pPlxBoardSupport(boardSupport), m_pDmaQueue(queue) {}

CPlxMainFunc::~CPlxMainFunc() { DeleteChannels(); }

// Has to run before build_channels, which copies these records into the objects. The wide flag is
// therefore taken at open time, and a later change of it does not move channels that already
// exist. With it set, audio playback channel 1 gets base 0x79F400, buffer 8192 and block 3840; the
// video records ignore it.
void CPlxMainFunc::WriteLayout() {
  const bool wide = m_uiWide != 0;
  for (uint32_t c = 0; c < 2; c++) {
    m_aLayout[kAudioCapture][c] = {c, m_uiWide, kAudioCaptureBase[c], wide ? kAudioBufferWide : kAudioBuffer,
                                   wide ? kAudioBlockWide : kAudioBlock};
    m_aLayout[kAudioPlayback][c] = {c, m_uiWide, wide ? kAudioPlaybackWideBase[c] : kAudioPlaybackBase[c],
                                    wide ? kAudioBufferWide : kAudioBuffer, wide ? kAudioBlockWide : kAudioBlock};
    m_aLayout[kVideoCapture][c] = {c, 0, kVideoCaptureBase[c], kVideoBuffer, kVideoBuffer};
    m_aLayout[kVideoPlayback][c] = {c, 0, kVideoPlaybackBase[c], kVideoBuffer, kVideoBuffer};
  }
}

// An open that is not first in both senses succeeds after the base class's part and builds
// nothing. The build stops at the first kind that fails and answers 0; objects already in the
// tables stay there until DeleteChannels runs, from a close, the next first open or the
// destructor.
uint32_t CPlxMainFunc::Open(uint32_t firstOverall, uint32_t firstInProcess) {
  if (!CPlxMainFuncBase::Open(firstOverall, firstInProcess)) return 0;
  if (!firstOverall || !firstInProcess) return 1;
  WriteLayout();
  // Objects of an earlier open that was never closed go first.
  DeleteChannels();
  const bool built = build_channels(m_apAudioCapture, *this, kAudioCapture) &&
                     build_channels(m_apAudioPlayback, *this, kAudioPlayback) &&
                     build_channels(m_apVideoCapture, *this, kVideoCapture) &&
                     build_channels(m_apVideoPlayback, *this, kVideoPlayback);
  return built ? 1 : 0;
}

// Captures are stopped before their objects are deleted. Null entries are skipped, so this can run
// after a partial build or when nothing was built.
void CPlxMainFunc::DeleteChannels() {
  for (CPlxAudioCaptureChannel* channel : m_apAudioCapture)
    if (channel) channel->Stop();
  delete_entries(m_apAudioCapture);
  delete_entries(m_apAudioPlayback);
  for (CPlxVideoCaptureChannel* channel : m_apVideoCapture)
    if (channel) channel->Stop();
  delete_entries(m_apVideoCapture);
  delete_entries(m_apVideoPlayback);
}

// The channels go before the base class closes, because they work through the board support.
uint32_t CPlxMainFunc::Close(uint32_t lastOverall, uint32_t lastInProcess) {
  if (lastOverall && lastInProcess) DeleteChannels();
  return CPlxMainFuncBase::Close(lastOverall, lastInProcess);
}

// Fills the playback frames and then the capture frames on the card with black, one transfer at a
// time. The DMA channel stays locked for the whole run and is unlocked on success and failure
// alike. The first failed transfer or wait ends both loops and is reported; a failed allocation
// answers 0 without a report.
uint32_t CPlxMainFunc::ClearCurrentScreen() {
  CPlxCardDevice* device = m_pPlxBoardSupport ? m_pPlxBoardSupport->m_pPlxDevice : nullptr;
  if (!device) return 0;
  device->LockDmaChannel(kClearDmaChannel);
  uint32_t* black = static_cast<uint32_t*>(sdk_pool_alloc(PlxFrame::kBytes));
  uint32_t result = 0;
  if (black) {
    for (uint32_t i = 0; i < PlxFrame::kBytes / 4; i++) black[i] = kBlack;
    result = 1;
    const uint32_t bases[] = {kPlaybackFrameBytes, kCaptureFrameBytes};
    for (uint32_t base : bases) {
      for (uint32_t n = 0; n < kClearFrames && result; n++) {
        // The card address advances in bytes, unlike the word bases of the layout. The wait must
        // finish before the next round, and before the buffer is freed, because the transfer reads
        // from it.
        result = device->DmaTransfer(kClearDmaChannel, black, base + n * PlxFrame::kBytes, PlxFrame::kBytes,
                                     kDirectionToCard);
        if (result) result = device->WaitDmaNotification(kClearDmaChannel);
      }
      if (!result) break;
    }
    pool_free(black);
    if (!result) ReportOpenFailure("ClearCurrentScreen", "the card's DMA transfers do not complete");
  }
  device->UnlockDmaChannel(kClearDmaChannel);
  return result;
}

uint32_t CPlxMainFunc::WaitField(uint32_t* value) { return m_pPlxBoardSupport->GetFpgaStatusWord(value); }

// Without a lock set the answer is false, so the status calls then go to the channel objects.
bool CPlxMainFunc::NoHardware() const {
  return m_pPlxBoardSupport->m_pLockSet && m_pPlxBoardSupport->m_pLockSet->m_uiNoHardware;
}

// The count check comes before the table access and keeps the index in range. The entry itself can
// still be null when no open has built it, so callers test the result.
CPlxAudioCaptureChannel* CPlxMainFunc::AudioCapture(uint32_t c) const {
  return InCount(kAudioCapture, c) ? m_apAudioCapture[c] : nullptr;
}
CPlxVideoCaptureChannel* CPlxMainFunc::VideoCapture(uint32_t c) const {
  return InCount(kVideoCapture, c) ? m_apVideoCapture[c] : nullptr;
}
CPlxAudioPlaybackChannel* CPlxMainFunc::AudioPlayback(uint32_t c) const {
  return InCount(kAudioPlayback, c) ? m_apAudioPlayback[c] : nullptr;
}
CPlxVideoPlaybackChannel* CPlxMainFunc::VideoPlayback(uint32_t c) const {
  return InCount(kVideoPlayback, c) ? m_apVideoPlayback[c] : nullptr;
}

// ---- channel operations: the object's answer, 0 without one.

#define PLX_CHANNEL(Getter, call)   \
  auto* object = Getter(channel);   \
  return object ? object->call : 0;

// PLX_CHANNEL uses the parameter by the name channel and contains the return statement, so a
// wrapper needs that parameter name and can have nothing after the macro.
uint32_t CPlxMainFunc::AudioCaptureStart(uint32_t channel) { PLX_CHANNEL(AudioCapture, Start()) }
uint32_t CPlxMainFunc::AudioCaptureStop(uint32_t channel) { PLX_CHANNEL(AudioCapture, Stop()) }
uint32_t CPlxMainFunc::VideoCaptureStop(uint32_t channel) { PLX_CHANNEL(VideoCapture, Stop()) }
uint32_t CPlxMainFunc::VideoCaptureStart(uint32_t channel) { PLX_CHANNEL(VideoCapture, Start()) }
uint32_t CPlxMainFunc::FlushAudioPlaybackBuffer(uint32_t channel) { PLX_CHANNEL(AudioPlayback, Flush()) }
uint32_t CPlxMainFunc::FlushVideoPlaybackBuffer(uint32_t channel) { PLX_CHANNEL(VideoPlayback, Flush()) }
uint32_t CPlxMainFunc::SetVideoCaptureFrameType(uint32_t channel, uint32_t type) {
  PLX_CHANNEL(VideoCapture, SetFrameType(type))
}
uint32_t CPlxMainFunc::SetVideoPlaybackFrameType(uint32_t channel, uint32_t type) {
  PLX_CHANNEL(VideoPlayback, SetFrameType(type))
}
uint32_t CPlxMainFunc::GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  PLX_CHANNEL(AudioCapture, GetStatus(status))
}
uint32_t CPlxMainFunc::GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  PLX_CHANNEL(VideoCapture, GetStatus(status))
}

uint32_t CPlxMainFunc::GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  // Answered before the object lookup, so it works with no channel built. The pause keeps a caller
  // that polls the status from spinning; the video version waits 30 ms instead of 5.
  if (NoHardware()) {
    Sleep(kNoHardwareAudioPauseMs);
    *status = 0;
    return 1;
  }
  PLX_CHANNEL(AudioPlayback, GetStatus(status))
}

uint32_t CPlxMainFunc::GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  if (NoHardware()) {
    Sleep(kNoHardwareVideoPauseMs);
    *status = 0;
    return 1;
  }
  PLX_CHANNEL(VideoPlayback, GetStatus(status))
}

uint32_t CPlxMainFunc::ReadOneVideoFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* frame) {
  PLX_CHANNEL(VideoCapture, ReadOneVideoFrame(timeStamp, frame))
}
uint32_t CPlxMainFunc::ReadOneVideoFrameByNumber(uint32_t channel, uint32_t* number, uint8_t* frame) {
  PLX_CHANNEL(VideoCapture, ReadOneVideoFrameByNumber(number, frame))
}
uint32_t CPlxMainFunc::WriteOneVideoFrame(uint32_t channel, uint64_t timeStamp, uint8_t* frame) {
  PLX_CHANNEL(VideoPlayback, WriteOneVideoFrame(static_cast<int64_t>(timeStamp), frame))
}
uint32_t CPlxMainFunc::WriteOneVideoFrameByNumber(uint32_t channel, uint32_t number, uint8_t* frame) {
  PLX_CHANNEL(VideoPlayback, WriteOneVideoFrameByNumber(number, frame))
}
uint32_t CPlxMainFunc::ReadOneAudioFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* block) {
  // The resample setting is read on each call, so a change applies from the next audio block in
  // either direction.
  PLX_CHANNEL(AudioCapture, ReadOneAudioFrame(timeStamp, block, m_uiAudioResample))
}
uint32_t CPlxMainFunc::ReadOneAudioFrameByNumber(uint32_t channel, uint32_t* number, uint8_t* block) {
  PLX_CHANNEL(AudioCapture, ReadOneAudioFrameByNumber(number, block, m_uiAudioResample))
}
uint32_t CPlxMainFunc::WriteOneAudioFrame(uint32_t channel, uint64_t timeStamp, uint8_t* block) {
  PLX_CHANNEL(AudioPlayback, WriteOneAudioFrame(static_cast<int64_t>(timeStamp), block, m_uiAudioResample))
}
uint32_t CPlxMainFunc::WriteOneAudioFrameByNumber(uint32_t channel, uint32_t number, uint8_t* block) {
  PLX_CHANNEL(AudioPlayback, WriteOneAudioFrameByNumber(number, block, m_uiAudioResample))
}

#undef PLX_CHANNEL

// Adds one field period, chosen by the PAL flag, to the channel's begin time. The local variable
// keeps the caller's value untouched when there is no channel or the query fails.
uint32_t CPlxMainFunc::GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* timeStamp) {
  CPlxVideoPlaybackChannel* object = VideoPlayback(channel);
  uint64_t begin = 0;
  if (!object || !object->GetFrameBeginTimeStamp(&begin)) return 0;
  *timeStamp = begin + (m_pPlxBoardSupport->m_uiPalFlag ? kPalField : kNtscField);
  return 1;
}

}  // namespace iosdk
