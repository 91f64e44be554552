/*
 * Keeps EEPROM bytes in an array indexed directly by byte address, so a lookup needs no search.
 * Store marks an entry for writing and sets the dirty flag, while StoreRaw records a clean copy.
 * Replay sends the marked entries back through the owner's WriteBytes.
 */
#include "IOApi/Store/CRegShadowTable.h"

#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

bool in_limits(uint32_t address, uint32_t length) {
  return address < CRegShadowTable::kCapacity && length <= CRegShadowTable::kMaxLength;
}

void fill(CRegShadowTable::Entry& entry, uint32_t address, uint8_t valid, const uint8_t* source, uint32_t length) {
  // Addresses stay below 2048, so they fit the signed 16-bit id and never equal the empty mark -1.
  entry.id = static_cast<int16_t>(address);
  entry.valid = valid;
  entry.length = static_cast<uint8_t>(length);
  for (uint32_t i = 0; i < length; i++) entry.data[i] = source[i];
}

}  // namespace

CRegShadowTable::CRegShadowTable(CBoardEeprom* owner, uint32_t /*capacity*/) : m_pOwner(owner) {
  for (Entry& e : m_Entries) e = Entry{-1, 0, 0, {0, 0, 0, 0}};
}

uint32_t CRegShadowTable::Store(uint32_t address, const uint8_t* source, uint32_t length) {
  if (!in_limits(address, length) || (length && !source)) return 0;
  fill(m_Entries[address], address, 1, source, length);
  m_uiDirty = 1;
  return 1;
}

void CRegShadowTable::StoreRaw(uint32_t address, const uint8_t* source, uint32_t length) {
  if (!in_limits(address, length) || (length && !source)) return;
  // The dirty flag is left alone because a copy of the device needs no writing back.
  fill(m_Entries[address], address, 0, source, length);
}

uint32_t CRegShadowTable::Fetch(uint32_t address, uint8_t* destination, uint32_t length) {
  if (!in_limits(address, length) || !Contains(address) || (length && !destination)) return 0;
  for (uint32_t i = 0; i < length; i++) destination[i] = m_Entries[address].data[i];
  return 1;
}

uint32_t CRegShadowTable::Contains(uint32_t address) {
  return address < kCapacity && m_Entries[address].id == static_cast<int16_t>(address) ? 1 : 0;
}

void CRegShadowTable::Replay() {
  if (m_uiDirty != 1 || !m_pOwner) return;
  const uint32_t cacheSwitch = m_pOwner->m_CacheEnabled;
  // With the switch on, WriteBytes would put the bytes back into this table instead of the device.
  m_pOwner->m_CacheEnabled = 0;
  for (const Entry& e : m_Entries) {
    if (e.valid == 1 && e.id >= 0) m_pOwner->WriteBytes(static_cast<uint32_t>(e.id), e.data, e.length);
  }
  m_pOwner->m_CacheEnabled = cacheSwitch;
  m_uiDirty = 0;
}

}  // namespace iosdk
