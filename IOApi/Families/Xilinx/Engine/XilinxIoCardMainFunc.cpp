#include "IOApi/Families/Xilinx/Engine/XilinxIoCardMainFunc.h"

#include <cstring>

#include "IOApi/Card/FieldEventRegistry.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxAudioChannels.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxVideoChannels.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

constexpr uint32_t kAudioStatusPaceMs = 5;
constexpr uint32_t kVideoStatusPaceMs = 30;

template <typename T>
T** NewChannelTable() {
  T** table = static_cast<T**>(sdk_pool_alloc(XilinxIoCardMainFunc::kMaxChannels * sizeof(T*)));
  if (table) memset(static_cast<void*>(table), 0, XilinxIoCardMainFunc::kMaxChannels * sizeof(T*));
  return table;
}

// The table entry of a channel below its kind's count; null past the count or the table.
template <typename T>
T* Entry(T** table, uint32_t count, uint32_t channel) {
  if (table == nullptr || channel >= count || channel >= XilinxIoCardMainFunc::kMaxChannels) return nullptr;
  return table[channel];
}

uint32_t Count(uint32_t count) {
  return count < XilinxIoCardMainFunc::kMaxChannels ? count : XilinxIoCardMainFunc::kMaxChannels;
}

// Builds `count` objects of a kind in its empty entries: index 0 for the first, 1 for every later one.
template <typename T>
void BuildChannels(T** table, uint32_t count, XilinxIoCardBoardSupport* boardSupport) {
  for (uint32_t c = 0; table != nullptr && c < Count(count); ++c)
    if (table[c] == nullptr) {
      table[c] = new T(boardSupport);
      if (table[c] != nullptr) table[c]->m_uiBoardChannel = c == 0 ? 0u : 1u;
    }
}

// Deletes every object of a kind, stopping each first when `stop` is set; false when a stop is
// refused (that object and those after it stay).
template <typename T>
bool DeleteChannels(T** table, bool stop) {
  for (uint32_t c = 0; table != nullptr && c < XilinxIoCardMainFunc::kMaxChannels; ++c) {
    if (table[c] == nullptr) continue;
    if constexpr (requires(T* t) { t->Stop(); }) {
      if (stop && !table[c]->Stop()) return false;
    }
    delete table[c];
    table[c] = nullptr;
  }
  return true;
}

}  // namespace

XilinxIoCardMainFunc::XilinxIoCardMainFunc(uint32_t cardNumber, XilinxIoCardBoardSupport* boardSupport,
                                           CDmaRequestQueue* queue)
    : XilinxCardMainFunc(cardNumber, boardSupport),
      m_pIoBoardSupport(boardSupport),
      m_pDmaRequestQueue(queue),
      m_ppAudioCapture(NewChannelTable<CXilinxAudioCaptureChannel>()),
      m_ppVideoCapture(NewChannelTable<CXilinxVideoCaptureChannel>()),
      m_ppAudioPlayback(NewChannelTable<CXilinxAudioPlaybackChannel>()),
      m_ppVideoPlayback(NewChannelTable<CXilinxVideoPlaybackChannel>()) {}

XilinxIoCardMainFunc::~XilinxIoCardMainFunc() {
  // Objects a refused stop left behind are deleted without touching the card.
  DeleteChannels(m_ppAudioCapture, false);
  DeleteChannels(m_ppVideoCapture, false);
  DeleteChannels(m_ppAudioPlayback, false);
  DeleteChannels(m_ppVideoPlayback, false);
  pool_free(m_ppAudioCapture);
  pool_free(m_ppVideoCapture);
  pool_free(m_ppAudioPlayback);
  pool_free(m_ppVideoPlayback);
  FreeEventTable(*this);
}

// ---------------------------------------------------------------- open and close

uint32_t XilinxIoCardMainFunc::Open(uint32_t firstOverall, uint32_t firstInProcess) {
  if (firstInProcess) {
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
  if (firstOverall && firstInProcess) {
    BuildChannels(m_ppAudioCapture, m_uiAudioCaptureChannels, m_pIoBoardSupport);
    BuildChannels(m_ppAudioPlayback, m_uiAudioPlaybackChannels, m_pIoBoardSupport);
    BuildChannels(m_ppVideoCapture, m_uiVideoCaptureChannels, m_pIoBoardSupport);
    BuildChannels(m_ppVideoPlayback, m_uiVideoPlaybackChannels, m_pIoBoardSupport);
  }
  return 1;
}

uint32_t XilinxIoCardMainFunc::Close(uint32_t lastOverall, uint32_t lastInProcess) {
  if (lastOverall && lastInProcess) {
    if (!DeleteChannels(m_ppAudioCapture, true)) return 0;
    DeleteChannels(m_ppAudioPlayback, false);
    if (!DeleteChannels(m_ppVideoCapture, true)) return 0;
    DeleteChannels(m_ppVideoPlayback, false);
  }
  if (lastInProcess) {
    // The relay ends before the table and the board field event it reads go; the events nobody
    // can unregister any more are closed.
    StopRelay();
    FreeEventTable(*this);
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

uint32_t XilinxIoCardMainFunc::InitialFieldEvent(LPCWSTR name, HANDLE* event) {
  if (!m_uiRegistryOpen) {
    m_uiRegistryOpen = 1;
    if (!m_pIoBoardSupport->GetFieldEventObject(&m_hBoardFieldEvent)) return 0;
    m_hExitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hExitEvent == nullptr) return 0;
    m_hNotifierThread = reinterpret_cast<HANDLE>(AfxBeginThread(&XilinxIoCardMainFunc::FieldEventThread, this));
  }
  return RegisterFieldEvent(*this, name, event);
}

void XilinxIoCardMainFunc::StopRelay() {
  HANDLE relay = m_hNotifierThread;
  if (m_uiRegistryOpen) {
    UnregisterFieldEvent(*this, nullptr, 0);
  } else if (m_hExitEvent != nullptr) {
    SetEvent(m_hExitEvent);
    CloseHandle(m_hExitEvent);
  }
  if (relay != nullptr) WaitForSingleObject(relay, INFINITE);
  m_hExitEvent = nullptr;
  m_hNotifierThread = nullptr;
  m_uiRegistryOpen = 0;
}

uint32_t XilinxIoCardMainFunc::CloseFieldEvent(HANDLE event) {
  HANDLE relay = m_hNotifierThread;
  const uint32_t result = UnregisterFieldEvent(*this, event, kFieldCloseWaitMs);
  // A relay the registry ended is joined, so that no round outlives it.
  if (relay != nullptr && m_hNotifierThread == nullptr) WaitForSingleObject(relay, INFINITE);
  return result;
}

uint32_t XilinxIoCardMainFunc::CloseNamedFieldEvent(LPCWSTR name) {
  HANDLE relay = m_hNotifierThread;
  const uint32_t result = UnregisterNamedFieldEvent(*this, name);
  if (relay != nullptr && m_hNotifierThread == nullptr) WaitForSingleObject(relay, INFINITE);
  return result;
}

uint32_t XilinxIoCardMainFunc::GetFieldInterruptEvent(LPCWSTR name, HANDLE* event) {
  return FindFieldEvent(*this, name, event);
}

uint32_t XilinxIoCardMainFunc::WaitField(uint32_t* value) {
  m_pIoBoardSupport->GetFpgaStatusWord(value);
  return 1;
}

uint32_t XilinxIoCardMainFunc::FieldEventPass() { return RelayFieldEvents(*this, m_hBoardFieldEvent); }

UINT XilinxIoCardMainFunc::FieldEventThread(LPVOID parameter) {
  XilinxIoCardMainFunc* self = static_cast<XilinxIoCardMainFunc*>(parameter);
  while (self->FieldEventPass()) {
  }
  return 0;
}

// ---------------------------------------------------------------- channel operations

CXilinxAudioCaptureChannel* XilinxIoCardMainFunc::AudioCapture(uint32_t channel) const {
  return Entry(m_ppAudioCapture, m_uiAudioCaptureChannels, channel);
}
CXilinxVideoCaptureChannel* XilinxIoCardMainFunc::VideoCapture(uint32_t channel) const {
  return Entry(m_ppVideoCapture, m_uiVideoCaptureChannels, channel);
}
CXilinxAudioPlaybackChannel* XilinxIoCardMainFunc::AudioPlayback(uint32_t channel) const {
  return Entry(m_ppAudioPlayback, m_uiAudioPlaybackChannels, channel);
}
CXilinxVideoPlaybackChannel* XilinxIoCardMainFunc::VideoPlayback(uint32_t channel) const {
  return Entry(m_ppVideoPlayback, m_uiVideoPlaybackChannels, channel);
}

uint32_t XilinxIoCardMainFunc::AudioCaptureStart(uint32_t channel) {
  CXilinxAudioCaptureChannel* c = AudioCapture(channel);
  return c ? c->Start() : 0;
}
uint32_t XilinxIoCardMainFunc::AudioCaptureStop(uint32_t channel) {
  CXilinxAudioCaptureChannel* c = AudioCapture(channel);
  return c ? c->Stop() : 0;
}
uint32_t XilinxIoCardMainFunc::VideoCaptureStop(uint32_t channel) {
  CXilinxVideoCaptureChannel* c = VideoCapture(channel);
  return c ? c->Stop() : 0;
}
uint32_t XilinxIoCardMainFunc::VideoCaptureStart(uint32_t channel) {
  CXilinxVideoCaptureChannel* c = VideoCapture(channel);
  return c ? c->Start() : 0;
}
uint32_t XilinxIoCardMainFunc::FlushAudioPlaybackBuffer(uint32_t channel) {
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
  if (m_pIoBoardSupport->m_uiNoHardware) {
    Sleep(kAudioStatusPaceMs);
    *status = 0;
    return 1;
  }
  CXilinxAudioPlaybackChannel* c = AudioPlayback(channel);
  return c ? c->GetStatus(status) : 0;
}
uint32_t XilinxIoCardMainFunc::GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status) {
  CXilinxVideoCaptureChannel* c = VideoCapture(channel);
  return c ? c->GetStatus(status) : 0;
}
uint32_t XilinxIoCardMainFunc::GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) {
  if (m_pIoBoardSupport->m_uiNoHardware) {
    Sleep(kVideoStatusPaceMs);
    *status = 0;
    return 1;
  }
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
  return m_pIoBoardSupport->GetVideoPlaybackFrameBeginTimeStamp(stamp, channel);
}

}  // namespace iosdk
