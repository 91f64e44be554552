/*
 * Runs the streaming side of a Xilinx I/O card by passing each channel call to the object in that
 * channel's table entry and by relaying one board field event to registered events. Open prepares
 * the event table, opens the base engine and then builds the channel objects; Close stops the
 * channels first, then the relay, then frees what the relay reads, and closes the base last. The
 * relay thread and the closing methods share the thread handle, the wake event and the registry
 * state, so a closing method keeps its own copy of the thread handle to join on.
 */
#include "IOApi/Families/Xilinx/Engine/XilinxIoCardMainFunc.h"

#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

// Builds the `built` objects of a kind in its empty entries: index 0 for the first, 1 for every
// later one.
template <typename T>
void BuildChannels(T** table, uint32_t built, XilinxIoCardBoardSupport* boardSupport) {
  // A null table builds nothing, and a filled entry is kept, so an object left by an earlier
  // refused close is used again and not replaced.
  for (uint32_t c = 0; table != nullptr && c < built; ++c)
    if (table[c] == nullptr) {
      table[c] = new T(boardSupport);
      // An entry that stays null makes its channel's operations return 0. With three objects
      // built, the board channels are 0, 1 and 1.
      if (table[c] != nullptr) table[c]->m_uiBoardChannel = c == 0 ? 0u : 1u;
    }
}

}  // namespace

XilinxIoCardMainFunc::XilinxIoCardMainFunc(uint32_t cardNumber, XilinxIoCardBoardSupport* boardSupport,
                                           CDmaRequestQueue* queue)
    : ChannelTableMainFunc(cardNumber, boardSupport), m_pIoBoardSupport(boardSupport), m_pDmaRequestQueue(queue) {}

XilinxIoCardMainFunc::~XilinxIoCardMainFunc() {
  // Objects a refused stop left behind are deleted without touching the card.
  DiscardChannels();
}

// ---------------------------------------------------------------- open and close

uint32_t XilinxIoCardMainFunc::Open(uint32_t firstOverall, uint32_t firstInProcess) {
  if (firstInProcess) {
    // A virtual call made before the base engine is open, so an override must cope with its own
    // resources not being there yet.
    if (firstOverall && !ClearCurrentScreen()) {
      g_SdkLogger.WriteFormat("XilinxIoCardMainFunc open Failed:ClearCurrentScreen");
      return 0;
    }
    // A table that cannot be allocated makes every registration fail, as a full one does.
    EnsureEventTable(*this);
  }
  if (!XilinxCardMainFunc::Open(firstOverall, firstInProcess)) {
    g_SdkLogger.WriteFormat("XilinxIoCardMainFunc open Failed:XilinxCardMainFunc open");
    return 0;
  }
  // Objects are built only by the open that is first both overall and in its process; any other
  // open leaves the tables as they are.
  if (firstOverall && firstInProcess) {
    BuildChannels(m_ppAudioCapture, BuiltCount(m_uiAudioCaptureChannels), m_pIoBoardSupport);
    BuildChannels(m_ppAudioPlayback, BuiltCount(m_uiAudioPlaybackChannels), m_pIoBoardSupport);
    BuildChannels(m_ppVideoCapture, BuiltCount(m_uiVideoCaptureChannels), m_pIoBoardSupport);
    BuildChannels(m_ppVideoPlayback, BuiltCount(m_uiVideoPlaybackChannels), m_pIoBoardSupport);
  }
  return 1;
}

// A channel that refuses to stop ends the close here, with the relay, the event table and the base
// engine still in place, so the close can be tried again.
uint32_t XilinxIoCardMainFunc::Close(uint32_t lastOverall, uint32_t lastInProcess) {
  // No pause after a capture object's stop.
  if (lastOverall && lastInProcess && !CloseChannels(0)) return 0;
  if (lastInProcess) {
    // The relay ends before the table and the board field event it reads go; the events nobody
    // can unregister any more are closed.
    StopRelay();
    FreeEventTable(*this);
    // Cleared so that the next open does not start from the state of the previous session.
    m_uiLastFieldState = 0;
    if (m_hBoardFieldEvent != nullptr) {
      // The board support would hand the closed handle out again.
      if (m_pIoBoardSupport->m_hFieldEvent == m_hBoardFieldEvent) m_pIoBoardSupport->m_hFieldEvent = nullptr;
      CloseHandle(m_hBoardFieldEvent);
      m_hBoardFieldEvent = nullptr;
    }
  }
  return XilinxCardMainFunc::Close(lastOverall, lastInProcess) ? 1 : 0;
}

// ---------------------------------------------------------------- field events

uint32_t XilinxIoCardMainFunc::OpenFieldSource() { return m_pIoBoardSupport->GetFieldEventObject(&m_hBoardFieldEvent); }

void XilinxIoCardMainFunc::StopRelay() {
  // Copied first, because unregistering can clear the member and the join below still needs the
  // handle.
  HANDLE relay = m_hNotifierThread;
  if (m_uiRegistryOpen) {
    UnregisterFieldEvent(*this, nullptr, 0);
  } else if (m_hExitEvent != nullptr) {
    SetEvent(m_hExitEvent);
    CloseHandle(m_hExitEvent);
  }
  // Waits without limit for the relay's current round to end. Calling this from the relay thread
  // itself would therefore hang.
  if (relay != nullptr) WaitForSingleObject(relay, INFINITE);
  m_hExitEvent = nullptr;
  m_hNotifierThread = nullptr;
  m_uiRegistryOpen = 0;
}

uint32_t XilinxIoCardMainFunc::CloseFieldEvent(HANDLE event) {
  // Taken before the call because the registry clears the member when it ends the relay. If the
  // member is still set afterwards, other events remain registered and the relay runs on, so there
  // is nothing to join.
  HANDLE relay = m_hNotifierThread;
  const uint32_t result = UnregisterFieldEvent(*this, event, kFieldCloseWaitMs);
  // A relay the registry ended is joined, so that no round outlives it.
  if (relay != nullptr && m_hNotifierThread == nullptr) WaitForSingleObject(relay, INFINITE);
  return result;
}

uint32_t XilinxIoCardMainFunc::CloseNamedFieldEvent(LPCWSTR name) {
  // Same join rule as CloseFieldEvent: the handle is saved first and waited on only if the
  // registry ended the relay.
  HANDLE relay = m_hNotifierThread;
  const uint32_t result = UnregisterNamedFieldEvent(*this, name);
  if (relay != nullptr && m_hNotifierThread == nullptr) WaitForSingleObject(relay, INFINITE);
  return result;
}

uint32_t XilinxIoCardMainFunc::FieldEventPass() { return RelayFieldEvents(*this, m_hBoardFieldEvent); }

UINT XilinxIoCardMainFunc::FieldEventThread(LPVOID parameter) {
  XilinxIoCardMainFunc* self = static_cast<XilinxIoCardMainFunc*>(parameter);
  // The loop needs no pause of its own, since a round without a signalled event sleeps inside
  // FieldEventPass. The object must outlive this thread, which is why the closing paths join it.
  while (self->FieldEventPass()) {
  }
  return 0;
}

// ---------------------------------------------------------------- channel operations

uint32_t XilinxIoCardMainFunc::FlushAudioPlaybackBuffer(uint32_t channel) {
  // The lookup gives null for a channel past the count or without an object, and the call then
  // returns 0. The forwarding methods below follow the same pattern.
  CXilinxAudioPlaybackChannel* c = AudioPlayback(channel);
  return c ? c->Flush() : 0;
}
uint32_t XilinxIoCardMainFunc::FlushVideoPlaybackBuffer(uint32_t channel) {
  CXilinxVideoPlaybackChannel* c = VideoPlayback(channel);
  return c ? c->Flush() : 0;
}
uint32_t XilinxIoCardMainFunc::SetVideoCaptureFrameType(uint32_t channel, uint32_t type) {
  CXilinxVideoCaptureChannel* c = VideoCapture(channel);
  return c ? c->SetFrameType(type) : 0;
}
uint32_t XilinxIoCardMainFunc::SetVideoPlaybackFrameType(uint32_t channel, uint32_t type) {
  CXilinxVideoPlaybackChannel* c = VideoPlayback(channel);
  return c ? c->SetFrameType(type) : 0;
}
uint32_t XilinxIoCardMainFunc::GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  CXilinxAudioCaptureChannel* c = AudioCapture(channel);
  return c ? c->GetStatus(status) : 0;
}
uint32_t XilinxIoCardMainFunc::GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  // Tested before the lookup, so without hardware a missing channel object does not turn the
  // result into 0. The pause keeps a caller that polls the status from spinning.
  if (PacedWithoutHardware(kAudioStatusPaceMs, status)) return 1;
  CXilinxAudioPlaybackChannel* c = AudioPlayback(channel);
  return c ? c->GetStatus(status) : 0;
}
uint32_t XilinxIoCardMainFunc::GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  CXilinxVideoCaptureChannel* c = VideoCapture(channel);
  return c ? c->GetStatus(status) : 0;
}
uint32_t XilinxIoCardMainFunc::GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  // Same order as for audio, with the longer video pause.
  if (PacedWithoutHardware(kVideoStatusPaceMs, status)) return 1;
  CXilinxVideoPlaybackChannel* c = VideoPlayback(channel);
  return c ? c->GetStatus(status) : 0;
}
uint32_t XilinxIoCardMainFunc::ReadOneVideoFrame(uint32_t channel, uint64_t* stamp, uint8_t* frame) {
  CXilinxVideoCaptureChannel* c = VideoCapture(channel);
  return c ? c->ReadOneVideoFrame(stamp, frame) : 0;
}
uint32_t XilinxIoCardMainFunc::WriteOneVideoFrame(uint32_t channel, uint64_t stamp, uint8_t* frame) {
  CXilinxVideoPlaybackChannel* c = VideoPlayback(channel);
  return c ? c->WriteOneVideoFrame(stamp, frame) : 0;
}
uint32_t XilinxIoCardMainFunc::ReadOneAudioFrame(uint32_t channel, uint64_t* stamp, uint8_t* block) {
  CXilinxAudioCaptureChannel* c = AudioCapture(channel);
  return c ? c->ReadOneAudioFrame(stamp, block, m_uiAudioOption) : 0;
}
uint32_t XilinxIoCardMainFunc::WriteOneAudioFrame(uint32_t channel, uint64_t stamp, uint8_t* block) {
  CXilinxAudioPlaybackChannel* c = AudioPlayback(channel);
  return c ? c->WriteOneAudioFrame(stamp, block, m_uiAudioOption) : 0;
}
uint32_t XilinxIoCardMainFunc::GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* stamp) {
  // Goes straight to the board support with the arguments swapped, so it needs no channel object,
  // unlike the calls above.
  return m_pIoBoardSupport->GetVideoPlaybackFrameBeginTimeStamp(stamp, channel);
}

}  // namespace iosdk
