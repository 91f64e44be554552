/*
 * Keeps the field-event name list as a packed array in insertion order. Adding appends, searches
 * scan from the front and removal shifts the tail down, so among duplicate names the oldest is
 * found or removed first. Handles are only stored here; closing them is left to the caller.
 */
#include "IOApi/Card/CardMainFunc.h"

namespace iosdk {

namespace {

// Compares a stored (possibly truncated) name with a caller's name.
bool SameName(const WCHAR* stored, LPCWSTR name, uint32_t chars) {
  if (name == nullptr) return false;
  for (uint32_t i = 0; i < chars; ++i) {
    // A 70-character name is stored as 63 characters plus the terminator, so index 63 compares 0
    // with the caller's 64th character and still counts as a match.
    if (stored[i] != name[i]) return i + 1 == chars && stored[i] == 0;
    if (stored[i] == 0) return true;
  }
  return true;
}

}  // namespace

uint32_t CNamedEventList::Add(LPCWSTR name, HANDLE event) {
  if (m_uiCount >= kCapacity) return 0;
  Entry& e = m_aEntries[m_uiCount++];
  uint32_t i = 0;
  for (; name && i + 1 < kNameChars && name[i]; ++i) e.name[i] = name[i];
  e.name[i] = 0;
  e.event = event;
  return 1;
}

bool CNamedEventList::Find(LPCWSTR name, HANDLE* event) const {
  for (uint32_t i = 0; i < m_uiCount; ++i) {
    if (SameName(m_aEntries[i].name, name, kNameChars)) {
      if (event) *event = m_aEntries[i].event;
      return true;
    }
  }
  return false;
}

bool CNamedEventList::RemoveName(LPCWSTR name) {
  for (uint32_t i = 0; i < m_uiCount; ++i) {
    if (SameName(m_aEntries[i].name, name, kNameChars)) {
      RemoveAt(i);
      return true;
    }
  }
  return false;
}

bool CNamedEventList::RemoveEvent(HANDLE event) {
  for (uint32_t i = 0; i < m_uiCount; ++i) {
    if (m_aEntries[i].event == event) {
      RemoveAt(i);
      return true;
    }
  }
  return false;
}

void CNamedEventList::RemoveAt(uint32_t index) {
  for (uint32_t i = index; i + 1 < m_uiCount; ++i) m_aEntries[i] = m_aEntries[i + 1];
  --m_uiCount;
}

}  // namespace iosdk
