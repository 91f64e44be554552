#include "IOApi/Families/Plx/CPlxMainFuncBase.h"

#include <cstring>

#include "IOApi/Card/CBoardSupport.h"
#include "Runtime/runtime.h"

namespace iosdk {

CPlxMainFuncBase::CPlxMainFuncBase(uint32_t cardNumber, CBoardSupport* boardSupport)
    : CardMainFunc(cardNumber, boardSupport), m_pBoardSupport(boardSupport) {}

CPlxMainFuncBase::~CPlxMainFuncBase() {}

uint32_t CPlxMainFuncBase::Open(uint32_t firstOverall, uint32_t firstInProcess) {
  if (!firstInProcess) return 1;
  uint64_t address = 0;
  m_pBoardSupport->GetCardMemoryAddress(&address);
  m_pCgBuffer = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(address));
  if (firstOverall && !ClearCurrentScreen()) return 0;
  m_csRegistry.Lock();
  if (m_pEventTable == nullptr) m_pEventTable = static_cast<HANDLE*>(sdk_pool_alloc(kFieldEvents * sizeof(HANDLE)));
  const bool made = m_pEventTable != nullptr;
  for (uint32_t i = 0; made && i < kFieldEvents; ++i) m_pEventTable[i] = nullptr;
  m_uiLastFieldState = 0;
  m_csRegistry.Unlock();
  return made ? 1 : 0;
}

uint32_t CPlxMainFuncBase::Close(uint32_t /*lastOverall*/, uint32_t lastInProcess) {
  if (!lastInProcess) return 1;
  m_csRegistry.Lock();
  pool_free(m_pEventTable);
  m_pEventTable = nullptr;
  m_hExitEvent = nullptr;
  m_uiLastFieldState = 0;
  m_pCgBuffer = nullptr;
  m_uiRegistryOpen = 0;
  m_hNotifierThread = nullptr;
  m_csRegistry.Unlock();
  return 1;
}

uint32_t CPlxMainFuncBase::EnableSimulation() {
  m_uiNoHardware = 1;
  return 1;
}

// ---------------------------------------------------------------- CG layers

uint32_t CPlxMainFuncBase::StandardLines() const { return m_pBoardSupport->m_uiPalFlag ? kPalLines : kNtscLines; }

uint32_t CPlxMainFuncBase::GetCgBuffer(uint32_t** buffer) {
  *buffer = m_pCgBuffer;
  return 1;
}

uint32_t CPlxMainFuncBase::GetCgPixel(int32_t x, uint32_t y, uint32_t* value) { return Layers().GetPixel(x, y, value); }
uint32_t CPlxMainFuncBase::SetCgPixel(uint32_t x, uint32_t y, uint32_t value) { return Layers().SetPixel(x, y, value); }
uint32_t CPlxMainFuncBase::GetCgRow(uint32_t y, uint32_t* row) { return Layers().GetRow(y, row); }
uint32_t CPlxMainFuncBase::SetCgRow(uint32_t y, const uint32_t* row) { return Layers().SetRow(y, row); }

uint32_t CPlxMainFuncBase::GetCgRowSegment(uint32_t x, uint32_t y, uint32_t count, uint32_t* pixels) {
  return Layers().GetRowSegment(x, y, count, pixels);
}
uint32_t CPlxMainFuncBase::SetCgRowSegment(uint32_t x, uint32_t y, uint32_t count, const uint32_t* pixels) {
  return Layers().SetRowSegment(x, y, count, pixels);
}

uint32_t CPlxMainFuncBase::GetCgColumn(uint32_t x, uint32_t* column) {
  return Layers().GetColumnSegment(x, 0, StandardLines(), column);
}
uint32_t CPlxMainFuncBase::SetCgColumn(uint32_t x, const uint32_t* column) {
  return Layers().SetColumnSegment(x, 0, StandardLines(), column);
}

uint32_t CPlxMainFuncBase::GetCgColumnSegment(uint32_t x, uint32_t y, uint32_t count, uint32_t* pixels) {
  return Layers().GetColumnSegment(x, y, count, pixels);
}
uint32_t CPlxMainFuncBase::SetCgColumnSegment(uint32_t x, uint32_t y, uint32_t count, const uint32_t* pixels) {
  return Layers().SetColumnSegment(x, y, count, pixels);
}

uint32_t CPlxMainFuncBase::GetCgLayer(uint32_t* pixels, uint32_t layer) {
  if (layer > 3) return 0;
  const ModeCgLayers layers = Layers();
  const uint64_t first = layers.layerBase + static_cast<uint64_t>(layer) * kLayerWords;
  const uint64_t words = static_cast<uint64_t>(StandardLines()) * kCgWidth;
  if (!layers.Fits(first, words)) return 0;
  memcpy(pixels, m_pCgBuffer + first, words * 4);
  return 1;
}

uint32_t CPlxMainFuncBase::SetCgLayer(const uint32_t* pixels, uint32_t layer) {
  if (layer > 3) return 0;
  const ModeCgLayers layers = Layers();
  const uint64_t first = layers.layerBase + static_cast<uint64_t>(layer) * kLayerWords;
  const uint64_t words = static_cast<uint64_t>(StandardLines()) * kCgWidth;
  if (!layers.Fits(first, words)) return 0;
  memcpy(m_pCgBuffer + first, pixels, words * 4);
  return 1;
}

uint32_t CPlxMainFuncBase::ClearCurrentScreen() {
  if (m_pCgBuffer == nullptr) return 0;
  return Layers().ClearThroughHelpers();
}

uint32_t CPlxMainFuncBase::GetCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t* pixels) {
  return Layers().GetRect(x, y, w, h, pixels);
}

uint32_t CPlxMainFuncBase::SetCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* pixels) {
  return Layers().SetRectFromStart(x, y, w, h, pixels);
}

uint32_t CPlxMainFuncBase::PulseCgControl() { return m_pBoardSupport->PulseCgControl(); }
uint32_t CPlxMainFuncBase::GetCgControlState(uint32_t* state) { return m_pBoardSupport->GetCgControlState(state); }

uint32_t CPlxMainFuncBase::ReadCardFrame(uint32_t* frame) {
  uint32_t standard = m_pBoardSupport->m_uiPalFlag;
  m_pBoardSupport->GetVideoStandard(&standard);
  const uint64_t words = static_cast<uint64_t>(standard ? kPalLines : kNtscLines) * kCgWidth;
  if (!Layers().Fits(kFramePlaneWord, words)) return 0;
  memcpy(frame, m_pCgBuffer + kFramePlaneWord, words * 4);
  return 1;
}

// ---------------------------------------------------------------- field events

DWORD CPlxMainFuncBase::NotifierRoutine(LPVOID parameter) {
  return static_cast<CPlxMainFuncBase*>(parameter)->FieldEventThread();
}

uint32_t CPlxMainFuncBase::InitialFieldEvent(LPCWSTR name, HANDLE* event) {
  if (!m_uiRegistryOpen) {
    m_uiRegistryOpen = 1;
    if (!m_pBoardSupport->RegisterCardInterrupt()) return 0;
    m_hExitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hExitEvent == nullptr) return 0;
    m_hNotifierThread = CreateThread(nullptr, 0, &CPlxMainFuncBase::NotifierRoutine, this, 0, nullptr);
  }
  HANDLE created = CreateEventW(nullptr, FALSE, FALSE, name);
  if (created == nullptr) return 0;
  m_csRegistry.Lock();
  uint32_t slot = kFieldEvents;
  for (uint32_t i = 0; m_pEventTable && i < kFieldEvents; ++i) {
    if (m_pEventTable[i] == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot == kFieldEvents) {
    m_csRegistry.Unlock();
    CloseHandle(created);
    return 0;
  }
  m_pEventTable[slot] = created;
  m_NamedEvents.Add(name, created);
  m_csRegistry.Unlock();
  *event = created;
  return 1;
}

void CPlxMainFuncBase::ForgetEventLocked(HANDLE event) {
  for (uint32_t i = 0; m_pEventTable && i < kFieldEvents; ++i)
    if (m_pEventTable[i] == event) m_pEventTable[i] = nullptr;
}

bool CPlxMainFuncBase::TableEmptyLocked() const {
  for (uint32_t i = 0; m_pEventTable && i < kFieldEvents; ++i)
    if (m_pEventTable[i] != nullptr) return false;
  return true;
}

void CPlxMainFuncBase::CloseAllFieldEvents() {
  m_csRegistry.Lock();
  for (uint32_t i = 0; m_pEventTable && i < kFieldEvents; ++i) {
    if (m_pEventTable[i] != nullptr) {
      CloseHandle(m_pEventTable[i]);
      m_pEventTable[i] = nullptr;
    }
  }
  m_NamedEvents.Clear();
  m_csRegistry.Unlock();
}

void CPlxMainFuncBase::StopNotifier() {
  SetEvent(m_hExitEvent);
  WaitForSingleObject(m_hNotifierThread, INFINITE);
  CloseHandle(m_hExitEvent);
  m_hExitEvent = nullptr;
  CloseHandle(m_hNotifierThread);
  m_hNotifierThread = nullptr;
  m_uiRegistryOpen = 0;
}

uint32_t CPlxMainFuncBase::CloseFieldEvent(HANDLE event) {
  if (!m_uiRegistryOpen) return 0;
  bool stop = true;
  if (event != nullptr) {
    m_csRegistry.Lock();
    ForgetEventLocked(event);
    m_csRegistry.Unlock();
    Sleep(kFieldCloseWaitMs);
    CloseHandle(event);
    m_csRegistry.Lock();
    m_NamedEvents.RemoveEvent(event);
    stop = TableEmptyLocked() || m_NamedEvents.IsEmpty();
    m_csRegistry.Unlock();
  } else {
    CloseAllFieldEvents();
  }
  if (stop) StopNotifier();
  return 1;
}

uint32_t CPlxMainFuncBase::CloseNamedFieldEvent(LPCWSTR name) {
  if (!m_uiRegistryOpen) return 0;
  bool stop = true;
  if (name != nullptr) {
    m_csRegistry.Lock();
    HANDLE event = nullptr;
    if (m_NamedEvents.Find(name, &event)) {
      if (event != nullptr) ForgetEventLocked(event);
      CloseHandle(event);
      m_NamedEvents.RemoveName(name);
      stop = m_NamedEvents.IsEmpty();
    }
    m_csRegistry.Unlock();
  } else {
    CloseAllFieldEvents();
  }
  if (stop) StopNotifier();
  return 1;
}

uint32_t CPlxMainFuncBase::GetFieldInterruptEvent(LPCWSTR name, HANDLE* event) {
  if (!m_uiRegistryOpen) return 0;
  HANDLE found = nullptr;
  m_csRegistry.Lock();
  const bool known = m_NamedEvents.Find(name, &found);
  m_csRegistry.Unlock();
  if (!known || found == nullptr) return 0;
  *event = found;
  return 1;
}

uint32_t CPlxMainFuncBase::WaitField(uint32_t* state) {
  uint32_t value = 0;
  m_pBoardSupport->GetFpgaStatusWord(&value);
  for (uint32_t polls = 0; (value & 1) == (m_uiLastFieldState & 1); ++polls) {
    if (polls == kWaitFieldPolls) return 0;
    Sleep(1);
    m_pBoardSupport->GetFpgaStatusWord(&value);
  }
  m_uiLastFieldState = value;
  *state = value;
  return 1;
}

uint32_t CPlxMainFuncBase::FieldEventPass() {
  if (WaitForSingleObject(m_hExitEvent, 0) != WAIT_TIMEOUT) return 0;
  if (m_pBoardSupport->WaitCardInterrupt()) {
    m_csRegistry.Lock();
    for (uint32_t i = 0; m_pEventTable && i < kFieldEvents; ++i)
      if (m_pEventTable[i] != nullptr) SetEvent(m_pEventTable[i]);
    m_csRegistry.Unlock();
  }
  Sleep(kNotifierPauseMs);
  return 1;
}

uint32_t CPlxMainFuncBase::FieldEventThread() {
  m_pBoardSupport->EnableCardInterrupt();
  while (FieldEventPass()) {
  }
  return 0;
}

}  // namespace iosdk
