/*
 * Fans one source event out to the registered field events. A registration is held twice on the
 * engine object: as a handle in the 256-entry table that RelayFieldEvents signals, and as a name
 * and handle pair in m_NamedEvents, which serves lookups by name. EnsureEventTable has to run
 * before the first registration, since without a table no slot is found.
 */
#include "IOApi/Card/FieldEventRegistry.h"

#include "Runtime/runtime.h"

namespace iosdk {

bool EnsureEventTable(CardMainFunc& e) {
  if (e.m_pEventTable != nullptr) return true;
  e.m_pEventTable = static_cast<HANDLE*>(sdk_pool_alloc(CardMainFunc::kFieldEvents * sizeof(HANDLE)));
  if (e.m_pEventTable == nullptr) return false;
  for (uint32_t i = 0; i < CardMainFunc::kFieldEvents; ++i) e.m_pEventTable[i] = nullptr;
  return true;
}

void FreeEventTable(CardMainFunc& e) {
  pool_free(e.m_pEventTable);
  e.m_pEventTable = nullptr;
}

uint32_t RegisterFieldEvent(CardMainFunc& e, LPCWSTR name, HANDLE* event) {
  HANDLE created = CreateEventW(nullptr, FALSE, FALSE, name);
  if (created == nullptr) return 0;
  // The value 256 means no slot was found, for a full table and a missing one alike; the new
  // handle is then closed so it does not leak.
  uint32_t slot = CardMainFunc::kFieldEvents;
  for (uint32_t i = 0; e.m_pEventTable && i < CardMainFunc::kFieldEvents; ++i) {
    if (e.m_pEventTable[i] == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot == CardMainFunc::kFieldEvents) {
    CloseHandle(created);
    return 0;
  }
  e.m_pEventTable[slot] = created;
  e.m_NamedEvents.Add(name, created);
  *event = created;
  return 1;
}

// Signals the exit event before giving up its handle, then marks the registry closed, so later
// removals and lookups return 0. The event table stays allocated until FreeEventTable.
void EndFieldRelay(CardMainFunc& e) {
  SetEvent(e.m_hExitEvent);
  CloseHandle(e.m_hExitEvent);
  e.m_hExitEvent = nullptr;
  e.m_hNotifierThread = nullptr;
  e.m_uiRegistryOpen = 0;
}

namespace {

void CloseAllFieldEvents(CardMainFunc& e) {
  for (uint32_t i = 0; e.m_pEventTable && i < CardMainFunc::kFieldEvents; ++i) {
    if (e.m_pEventTable[i] != nullptr) {
      CloseHandle(e.m_pEventTable[i]);
      e.m_pEventTable[i] = nullptr;
    }
  }
  e.m_NamedEvents.Clear();
}

}  // namespace

uint32_t UnregisterFieldEvent(CardMainFunc& e, HANDLE event, uint32_t waitMs) {
  if (!e.m_uiRegistryOpen) return 0;
  bool stop = false;
  if (event != nullptr) {
    for (uint32_t i = 0; e.m_pEventTable && i < CardMainFunc::kFieldEvents; ++i)
      if (e.m_pEventTable[i] == event) e.m_pEventTable[i] = nullptr;
    // The table entry is cleared before this pause: new relay rounds no longer see the handle, and
    // a round that already read it has waitMs to finish before the close.
    Sleep(waitMs);
    CloseHandle(event);
    e.m_NamedEvents.RemoveEvent(event);
    bool allEmpty = true;
    for (uint32_t i = 0; e.m_pEventTable && i < CardMainFunc::kFieldEvents; ++i) allEmpty = allEmpty && e.m_pEventTable[i] == nullptr;
    stop = allEmpty || e.m_NamedEvents.IsEmpty();
  } else {
    CloseAllFieldEvents(e);
    stop = true;
  }
  if (stop) EndFieldRelay(e);
  return 1;
}

uint32_t UnregisterNamedFieldEvent(CardMainFunc& e, LPCWSTR name) {
  if (!e.m_uiRegistryOpen) return 0;
  bool stop = false;
  if (name != nullptr) {
    HANDLE event = nullptr;
    if (e.m_NamedEvents.Find(name, &event)) {
      if (event != nullptr) {
        for (uint32_t i = 0; e.m_pEventTable && i < CardMainFunc::kFieldEvents; ++i)
          if (e.m_pEventTable[i] == event) e.m_pEventTable[i] = nullptr;
      }
      CloseHandle(event);
      e.m_NamedEvents.RemoveName(name);
    } else {
      stop = true;
    }
    if (e.m_NamedEvents.IsEmpty()) stop = true;
  } else {
    CloseAllFieldEvents(e);
    stop = true;
  }
  if (stop) EndFieldRelay(e);
  return 1;
}

uint32_t FindFieldEvent(const CardMainFunc& e, LPCWSTR name, HANDLE* event) {
  if (!e.m_uiRegistryOpen) return 0;
  HANDLE found = nullptr;
  // The caller's event is written only on a hit and keeps its old value otherwise.
  if (!e.m_NamedEvents.Find(name, &found) || found == nullptr) return 0;
  *event = found;
  return 1;
}

// Runs one relay round without blocking on either event; 0 tells the caller to stop, 1 to call
// again. The one-millisecond sleep keeps a calling loop from spinning while the source is idle.
uint32_t RelayFieldEvents(CardMainFunc& e, HANDLE source) {
  if (WaitForSingleObject(e.m_hExitEvent, 0) != WAIT_TIMEOUT) return 0;
  if (WaitForSingleObject(source, 0) == WAIT_OBJECT_0) {
    for (uint32_t i = 0; e.m_pEventTable && i < CardMainFunc::kFieldEvents; ++i)
      if (e.m_pEventTable[i] != nullptr) SetEvent(e.m_pEventTable[i]);
  } else {
    Sleep(1);
  }
  return 1;
}

}  // namespace iosdk
