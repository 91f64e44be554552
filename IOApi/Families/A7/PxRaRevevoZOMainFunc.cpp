/*
 * Streams audio and video for one card and keeps its CG buffer. Open builds the channel objects
 * when both first flags are set, and Close tears them down when both last flags are set; in
 * between, frame reads and writes find their channel object by number and give 0 without one.
 * Capture objects of one kind draw on a single token FIFO and a pair of locks that live in this
 * engine. The CG side has its own open and close: OpenCG maps the section and reads the video
 * mode, ClearCurrentScreen zeroes the view, and CloseCG releases it all.
 */
#include "IOApi/Families/A7/PxRaRevevoZOMainFunc.h"

#include <cstring>

#include "Runtime/runtime.h"
#include "IOApi/Core/VideoModeInfo.h"
#include "IOApi/Card/CgSection.h"

namespace iosdk {

namespace {

// Timeout handed to both token FIFOs when the engine is constructed.
constexpr uint32_t kFifoTimeoutMs = 10000;
constexpr uint32_t kRaRevevoZoCardType = 0x7170;
// A capture object's stop is followed by this pause when Close deletes the objects.
constexpr uint32_t kCloseStepMs = 20;
// Pause between starting CG thread A and CG thread B.
constexpr uint32_t kCgThreadGapMs = 200;

// The `built` channel objects of a kind over the board support; a capture object takes its token
// FIFO and shares its kind's two locks.
template <typename T, typename... Tokens>
void BuildChannels(T** table, uint32_t built, CA7AioBoardSupport* boardSupport, CCriticalSection* lock,
                   CCriticalSection* secondLock, Tokens*... tokens) {
  // A null table ends the loop before its first round, so that kind simply gets no objects and no
  // error is raised.
  for (uint32_t c = 0; c < built && table; ++c) {
    table[c] = new T(boardSupport, c, tokens...);
    // Playback callers pass no tokens, so this branch is compiled out for them and their null lock
    // arguments are never stored.
    if constexpr (sizeof...(Tokens) > 0) {
      if (table[c]) {
        table[c]->m_pLock = lock;
        table[c]->m_pSecondLock = secondLock;
      }
    }
  }
}

}  // namespace

// The token FIFOs are filled here, before Open hands their addresses to the capture objects. All
// audio capture channels share the one token 0; all video capture channels share the three tokens
// 0, 1 and 2.
PxRaRevevoZOMainFunc::PxRaRevevoZOMainFunc(uint32_t cardNumber, CA7AioBoardSupport* boardSupport)
    : ChannelTableMainFunc(cardNumber, boardSupport),
      m_uiCardNumber(cardNumber),
      m_AudioTokens(kFifoTimeoutMs),
      m_pAudioCaptureLock(new CCriticalSection),
      m_VideoTokens(kFifoTimeoutMs),
      m_pVideoCaptureLock(new CCriticalSection) {
  m_AudioTokens.Resize(1);
  m_AudioTokens.Push(0);
  m_VideoTokens.Resize(3);
  for (uint32_t t = 0; t < 3; ++t) m_VideoTokens.Push(t);
}

// Channel objects hold pointers to the two heap locks, so the objects are deleted before the
// locks.
PxRaRevevoZOMainFunc::~PxRaRevevoZOMainFunc() {
  DeleteChannels();
  delete m_pAudioCaptureLock;
  delete m_pVideoCaptureLock;
}

// ---------------------------------------------------------------- open and close

uint32_t PxRaRevevoZOMainFunc::Open(uint32_t firstOverall, uint32_t firstInProcess) {
  // Channel objects are built only when this is the first open both overall and in this process;
  // any other open runs just the base's part and reports 1.
  const bool both = firstOverall && firstInProcess;
  // ClearCurrentScreen in this class answers 1 even with no CG buffer mapped, so only an override
  // can stop the open here.
  if (both && !ClearCurrentScreen()) return 0;
  CPxRaRevevoZOMainFuncBase::Open(firstOverall, firstInProcess);
  if (!both) return 1;
  // The base's open has run by now; a table that is still null is skipped by BuildChannels.
  BuildChannels(m_ppAudioCapture, BuiltCount(m_uiAudioCaptureChannels), m_pBoardSupport, &m_csAudioCapture,
                m_pAudioCaptureLock, &m_AudioTokens);
  BuildChannels(m_ppAudioPlayback, BuiltCount(m_uiAudioPlaybackChannels), m_pBoardSupport, nullptr, nullptr);
  BuildChannels(m_ppVideoCapture, BuiltCount(m_uiVideoCaptureChannels), m_pBoardSupport, &m_csVideoCapture,
                m_pVideoCaptureLock, &m_VideoTokens);
  BuildChannels(m_ppVideoPlayback, BuiltCount(m_uiVideoPlaybackChannels), m_pBoardSupport, nullptr, nullptr);
  return 1;
}

// Only a close that is last both overall and in this process touches the channel objects; the
// others go straight to the base.
uint32_t PxRaRevevoZOMainFunc::Close(uint32_t lastOverall, uint32_t lastInProcess) {
  if (!(lastOverall && lastInProcess)) return CPxRaRevevoZOMainFuncBase::Close(lastOverall, lastInProcess);
  // A refused stop ends the close here with 0 and the base's close is not run, so the remaining
  // objects stay in their tables.
  if (!CloseChannels(kCloseStepMs)) return 0;
  return CPxRaRevevoZOMainFuncBase::Close(lastOverall, lastInProcess);
}

void PxRaRevevoZOMainFunc::DeleteChannels() {
  // The board support may be gone already: nothing here reaches the card. A capture channel whose
  // thread still runs is left alone.
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    CA7AudioCaptureChannel* audio = AudioCapture(c);
    // A null thread handle marks a capture object whose thread has ended; only then are the object
    // deleted and its slot cleared.
    if (audio != nullptr && audio->m_hThread == nullptr) {
      delete audio;
      m_ppAudioCapture[c] = nullptr;
    }
    CA7VideoCaptureChannel* video = VideoCapture(c);
    if (video != nullptr && video->m_hThread == nullptr) {
      delete video;
      m_ppVideoCapture[c] = nullptr;
    }
    // Deleting a null pointer does nothing, so an empty slot needs no test. The slot is then
    // cleared without looking at the object, which is why the table pointer itself is tested.
    delete AudioPlayback(c);
    if (m_ppAudioPlayback) m_ppAudioPlayback[c] = nullptr;
    delete VideoPlayback(c);
    if (m_ppVideoPlayback) m_ppVideoPlayback[c] = nullptr;
  }
}

// ---------------------------------------------------------------- CG buffer

uint32_t PxRaRevevoZOMainFunc::OpenCG(uint32_t firstOverall, uint32_t /*firstInProcess*/) {
  // The CG field event below is registered in this table whatever the flags say.
  EnsureEventTable(*this);
  m_strMappingName = m_strNamePrefix;
  // The card number in the name gives each card its own section, so that opens of the same card
  // meet on the same one.
  m_strMappingName.Format(u"MainFuncCgBufferObject%d", m_uiCardNumber);
  HANDLE mapping = nullptr;
  if (!OpenCgSection(m_strMappingName, firstOverall, kCgSectionBytes, "PxRaRevevoZOMainFunc", &mapping)) return 0;
  m_pBoardSupport->GetVideoPlaybackFrameBeginTimeStamp(&m_ullFrameBeginTime, 0);
  // Stored before the view is mapped: if mapping fails, OpenCG returns 0 but CloseCG can still
  // close the handle.
  m_hMapping = mapping;
  if (!MapCgSection(mapping, kCgSectionBytes, "PxRaRevevoZOMainFunc", &m_pCgBuffer, &m_ullCgViewWords)) return 0;
  m_strFieldEventName = m_strNamePrefix;
  m_strFieldEventName.Format(u"MainFuncWriteCardFieldEvent%d", m_uiCardNumber);
  InitialFieldEvent(m_strFieldEventName, &m_hCgFieldEvent);
  // Mode 1 stands if the board support leaves the variable unset; frame size and interlacing are
  // then derived from it.
  uint32_t mode = 1;
  m_pBoardSupport->GetVideoMode(&mode, 1);
  m_uiCgVideoMode = mode;
  GetModeFrameSize(mode, &m_uiCgWidth, &m_uiCgHeight);
  m_uiInterlaced = IsInterlacedMode(mode);
  m_uiRaRevevoZO = m_pBoardSupport->m_uiCardType == kRaRevevoZoCardType ? 1 : 0;
  // Set last, once the view is mapped, because ClearCurrentScreen writes through the view only
  // when this flag is set.
  m_uiCgOpen = 1;
  return 1;
}

// The event table, threads, view and mapping are released only on the last close in the process;
// other closes just clear the open flag.
uint32_t PxRaRevevoZOMainFunc::CloseCG(uint32_t /*lastOverall*/, uint32_t lastInProcess) {
  if (lastInProcess) {
    // The CG field event is closed while the registry still knows it.
    if (m_hCgFieldEvent != nullptr) {
      CloseFieldEvent(m_hCgFieldEvent);
      m_hCgFieldEvent = nullptr;
    }
    FreeEventTable(*this);
    m_hExitEvent = nullptr;
    m_uiLastFieldState = 0;
    m_uiRegistryOpen = 0;
    m_hNotifierThread = nullptr;
    if (m_hInterruptEvent != nullptr) {
      CloseHandle(m_hInterruptEvent);
      m_hInterruptEvent = nullptr;
    }
    // The CG threads are stopped before the view goes away.
    StopCgThreads();
    // A failed unmap returns 0 at once, with the view pointer, the mapping handle and the open
    // flag still set.
    if (m_pCgBuffer != nullptr && !UnmapViewOfFile(m_pCgBuffer)) return 0;
    m_pCgBuffer = nullptr;
    m_ullCgViewWords = 0;
    if (m_hMapping != nullptr) CloseHandle(m_hMapping);
    m_hMapping = nullptr;
  }
  m_uiCgOpen = 0;
  return 1;
}

// Zeroes the CG view and reports 1 whether or not there was one to clear.
uint32_t PxRaRevevoZOMainFunc::ClearCurrentScreen() {
  if (m_uiCgOpen && m_pCgBuffer != nullptr) {
    // The section holds 0x7F8000 / 4 = 2,088,960 words. A smaller view lowers the count, so the
    // clear stops at the end of what is mapped: a view of 1,000,000 words gets 4,000,000 bytes
    // cleared.
    uint64_t words = kCgSectionBytes / 4;
    if (m_ullCgViewWords < words) words = m_ullCgViewWords;
    memset(m_pCgBuffer, 0, words * 4);
  }
  return 1;
}

// ---------------------------------------------------------------- field events

uint32_t PxRaRevevoZOMainFunc::CloseFieldEvent(HANDLE event) {
  return UnregisterFieldEvent(*this, event, kFieldCloseWaitMs);
}

uint32_t PxRaRevevoZOMainFunc::CloseNamedFieldEvent(LPCWSTR name) {
  return UnregisterNamedFieldEvent(*this, name);
}

// Works on the interrupt event that OpenFieldSource had the board support create.
uint32_t PxRaRevevoZOMainFunc::NotifierPass() { return RelayFieldEvents(*this, m_hInterruptEvent); }

// Thread body that runs passes until one returns 0. The parameter is the engine itself, which must
// outlive the thread.
UINT PxRaRevevoZOMainFunc::NotifierProc(LPVOID parameter) {
  PxRaRevevoZOMainFunc* self = static_cast<PxRaRevevoZOMainFunc*>(parameter);
  while (self->NotifierPass()) {
  }
  return 0;
}

// ---------------------------------------------------------------- CG threads and frame times

DWORD PxRaRevevoZOMainFunc::CgThreadA(LPVOID parameter) {
  static_cast<PxRaRevevoZOMainFunc*>(parameter)->m_uiCgThreadFlagA = 0;
  return 0;
}

DWORD PxRaRevevoZOMainFunc::CgThreadB(LPVOID parameter) {
  static_cast<PxRaRevevoZOMainFunc*>(parameter)->m_uiCgThreadFlagB = 0;
  return 0;
}

// The exit event doubles as the started mark: while it is set, a second start is refused with 0.
uint32_t PxRaRevevoZOMainFunc::StartCgThreads() {
  if (m_hCgExitEvent != nullptr) return 0;
  // Manual reset, so once StopCgThreads sets the event it stays signalled.
  m_hCgExitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (m_hCgExitEvent == nullptr) return 0;
  m_hCgThreadA = CreateThread(nullptr, 0, &PxRaRevevoZOMainFunc::CgThreadA, this, 0, nullptr);
  Sleep(kCgThreadGapMs);
  m_hCgThreadB = CreateThread(nullptr, 0, &PxRaRevevoZOMainFunc::CgThreadB, this, 0, nullptr);
  return 1;
}

// Threads that were never started count as stopped, so CloseCG can call this unconditionally.
uint32_t PxRaRevevoZOMainFunc::StopCgThreads() {
  if (m_hCgExitEvent == nullptr) return 1;
  SetEvent(m_hCgExitEvent);
  if (m_uiRaRevevoZO == 0) {
    WaitForSingleObject(m_hCgThreadA, INFINITE);
    WaitForSingleObject(m_hCgThreadB, INFINITE);
    CloseHandle(m_hCgThreadA);
    CloseHandle(m_hCgThreadB);
  }
  m_hCgExitEvent = nullptr;
  m_hCgThreadA = nullptr;
  m_hCgThreadB = nullptr;
  return 1;
}

uint64_t PxRaRevevoZOMainFunc::FrameTimeStamp(uint32_t frame, uint64_t start, uint32_t mode) {
  uint64_t rate = 25;
  uint64_t numerator = 10000000;
  switch (mode) {
    // A numerator of 10010000 instead of 10000000 makes each frame 1.001 times longer: the nominal
    // 30, 24 and 60 become about 29.97, 23.976 and 59.94 frames per second.
    case 0: case 13: case 33: case 35:
      rate = 30; numerator = 10010000; break;
    case 2: case 14: case 42: case 88:
      rate = 50; break;
    case 3: case 15: case 44: case 90: case 91: case 114: case 115: case 116:
      rate = 60; break;
    case 9: case 37: case 46:
      rate = 24; numerator = 10010000; break;
    case 10: case 36: case 45:
      rate = 24; break;
    case 12: case 32: case 34:
      rate = 30; break;
    case 16: case 43:
      rate = 60; numerator = 10010000; break;
    case 89: case 117: case 118: case 119:
      rate = 75; break;
    default:
      // Modes 100 to 112 run at 60; a mode matched nowhere, such as 1, keeps the initial 25.
      if (mode >= 100 && mode <= 112) rate = 60;
      break;
  }
  // Multiplying before dividing keeps rounding from adding up over the frames, and the 64-bit cast
  // keeps the product from wrapping. Mode 2, frame 2: 10000000 * 10 / 50 = 2000000, or 200 ms
  // after start. Mode 0, frame 22: 10010000 * 30 / 30 = 10010000, or 1.001 s.
  return start + numerator * (static_cast<uint64_t>(frame) + 8) / rate;
}

// ---------------------------------------------------------------- channel operations

uint32_t PxRaRevevoZOMainFunc::FlushAudioPlaybackBuffer(uint32_t channel) {
  // The channel object is only a gate here: without one the card is not reached and the result is
  // 0.
  return AudioPlayback(channel) ? m_pBoardSupport->FlushAudioPlaybackBuffer(channel) : 0;
}

uint32_t PxRaRevevoZOMainFunc::FlushVideoPlaybackBuffer(uint32_t channel) {
  return VideoPlayback(channel) ? m_pBoardSupport->FlushVideoPlaybackBuffer(channel) : 0;
}

// Stores the type on the channel object, so it works only after Open has built that object; the
// card is not touched.
uint32_t PxRaRevevoZOMainFunc::SetVideoCaptureFrameType(uint32_t channel, uint32_t type) {
  CA7VideoCaptureChannel* c = VideoCapture(channel);
  if (c == nullptr) return 0;
  c->m_uiFrameType = type;
  return 1;
}

uint32_t PxRaRevevoZOMainFunc::SetVideoPlaybackFrameType(uint32_t channel, uint32_t type) {
  CA7VideoPlaybackChannel* c = VideoPlayback(channel);
  if (c == nullptr) return 0;
  c->m_uiFrameType = type;
  return 1;
}

// Status is 1 for empty, 2 for full and 0 for anything between. Empty is asked first, and without
// a channel object the caller's variable is left alone.
uint32_t PxRaRevevoZOMainFunc::GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  if (AudioCapture(channel) == nullptr) return 0;
  if (m_pBoardSupport->IsAudioCaptureBufferEmpty(channel))
    *status = 1;
  else
    *status = m_pBoardSupport->IsAudioCaptureBufferFull(channel) ? 2 : 0;
  return 1;
}

uint32_t PxRaRevevoZOMainFunc::GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  if (VideoCapture(channel) == nullptr) return 0;
  if (m_pBoardSupport->IsVideoCaptureBufferEmpty(channel))
    *status = 1;
  else
    *status = m_pBoardSupport->IsVideoCaptureBufferFull(channel) ? 2 : 0;
  return 1;
}

uint32_t PxRaRevevoZOMainFunc::GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  // Asked before the channel lookup, so a paced answer needs no channel object. Past this point
  // playback reports only 2 for full or 0; unlike capture, it has no value for empty.
  if (PacedWithoutHardware(kAudioStatusPaceMs, status)) return 1;
  if (AudioPlayback(channel) == nullptr) return 0;
  *status = m_pBoardSupport->IsAudioPlaybackBufferFull(channel) ? 2 : 0;
  return 1;
}

uint32_t PxRaRevevoZOMainFunc::GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  if (PacedWithoutHardware(kVideoStatusPaceMs, status)) return 1;
  if (VideoPlayback(channel) == nullptr) return 0;
  *status = m_pBoardSupport->IsVideoPlaybackBufferFull(channel) ? 2 : 0;
  return 1;
}

uint32_t PxRaRevevoZOMainFunc::ReadOneVideoFrame(uint32_t channel, uint64_t* stamp, uint8_t* frame) {
  CA7VideoCaptureChannel* c = VideoCapture(channel);
  return c ? c->Read(stamp, frame) : 0;
}

uint32_t PxRaRevevoZOMainFunc::WriteOneVideoFrame(uint32_t channel, uint64_t stamp, uint8_t* frame) {
  CA7VideoPlaybackChannel* c = VideoPlayback(channel);
  return c ? c->Write(stamp, frame) : 0;
}

uint32_t PxRaRevevoZOMainFunc::ReadOneAudioFrame(uint32_t channel, uint64_t* stamp, uint8_t* block) {
  CA7AudioCaptureChannel* c = AudioCapture(channel);
  return c ? c->Read(stamp, block) : 0;
}

uint32_t PxRaRevevoZOMainFunc::WriteOneAudioFrame(uint32_t channel, uint64_t stamp, uint8_t* block) {
  CA7AudioPlaybackChannel* c = AudioPlayback(channel);
  return c ? c->Write(stamp, block) : 0;
}

uint32_t PxRaRevevoZOMainFunc::GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* stamp) {
  // Only the table's range is checked: the stamp comes from the board support and needs no
  // playback object.
  if (channel >= kMaxChannels) return 0;
  return m_pBoardSupport->GetVideoPlaybackFrameBeginTimeStamp(stamp, channel);
}

}  // namespace iosdk
