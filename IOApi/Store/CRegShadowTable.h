// Write-back cache of the board EEPROM settings store: one entry per EEPROM byte address, each
// holding up to four bytes of one access. Stores collect writes (pending until a flush), reads
// of the EEPROM are recorded clean, and the flush writes every pending entry through the store.
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"

namespace iosdk {

class CBoardEeprom;

class CRegShadowTable : public PoolObject {
 public:
  static constexpr uint32_t kCapacity = 2048;
  static constexpr uint32_t kMaxLength = 4;

  struct Entry {
    int16_t id;      // the byte address held; -1 while empty
    uint8_t valid;   // 1: written and still to be flushed; 0: a copy of the EEPROM
    uint8_t length;  // data bytes held, 0-4
    uint8_t data[kMaxLength];
  };

  // All entries empty; the capacity argument is not used.
  CRegShadowTable(CBoardEeprom* owner, uint32_t capacity);
  CRegShadowTable(const CRegShadowTable&) = delete;
  CRegShadowTable& operator=(const CRegShadowTable&) = delete;

  // A pending entry; 0 (nothing changes) for an address of 2048 or more or a length above 4.
  uint32_t Store(uint32_t address, const uint8_t* source, uint32_t length);
  // A clean entry (what the EEPROM holds); ignored outside the same limits.
  void StoreRaw(uint32_t address, const uint8_t* source, uint32_t length);
  // Copies `length` bytes of the entry of `address` when it holds that address.
  uint32_t Fetch(uint32_t address, uint8_t* destination, uint32_t length);
  uint32_t Contains(uint32_t address);
  // Writes every pending entry through the owner's byte write (its cache switched off meanwhile)
  // and clears the dirty flag; entries stay pending. Nothing unless dirty.
  void Replay();
  uint32_t GetCapacity() const { return m_uiCapacity > kCapacity ? m_uiCapacity : kCapacity; }

  CBoardEeprom* m_pOwner;
  uint32_t m_uiDirty = 0;
  uint32_t m_uiCapacity = kCapacity;
  Entry m_Entries[kCapacity];
};

}  // namespace iosdk
