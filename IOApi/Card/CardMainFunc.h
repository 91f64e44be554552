// Root of the card streaming engines (MainFunc classes).
//
// The base card's open and close protocol and the command facades call these operations; every one
// has a default body that the engine families override. Results are 1 for success and 0 for failure.
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CBoardSupport;

// The field-event registry's list of (name, event) pairs. Names are kept up to 63 characters.
class CNamedEventList {
 public:
  static constexpr uint32_t kCapacity = 256;
  static constexpr uint32_t kNameChars = 64;

  // Appends a pair; 0 when the list is full.
  uint32_t Add(LPCWSTR name, HANDLE event);
  // The event of the first pair with this name; false when there is none.
  bool Find(LPCWSTR name, HANDLE* event) const;
  // Removes the first pair with this name (by name) or with this event (by event).
  bool RemoveName(LPCWSTR name);
  bool RemoveEvent(HANDLE event);
  void Clear() { m_uiCount = 0; }
  uint32_t Count() const { return m_uiCount; }
  bool IsEmpty() const { return m_uiCount == 0; }

 private:
  struct Entry {
    WCHAR name[kNameChars];
    HANDLE event;
  };
  void RemoveAt(uint32_t index);
  Entry m_aEntries[kCapacity];
  uint32_t m_uiCount = 0;
};

class CardMainFunc : public PoolObject {
 public:
  static constexpr uint32_t kFieldEvents = 256;

  // Keeps neither the card number nor the board support (the families keep their own).
  CardMainFunc(uint32_t /*cardNumber*/, CBoardSupport* /*boardSupport*/) {}
  virtual ~CardMainFunc() {}

  CardMainFunc(const CardMainFunc&) = delete;
  CardMainFunc& operator=(const CardMainFunc&) = delete;

  // Opens and closes the streaming side; the flags say whether this is the first open (last close)
  // overall and within the process.
  virtual uint32_t Open(uint32_t /*firstOverall*/, uint32_t /*firstInProcess*/) { return 1; }
  virtual uint32_t Close(uint32_t /*lastOverall*/, uint32_t /*lastInProcess*/) { return 1; }
  // The CG card's open and close.
  virtual uint32_t OpenCG(uint32_t /*firstOverall*/, uint32_t /*firstInProcess*/) { return 1; }
  virtual uint32_t CloseCG(uint32_t /*lastOverall*/, uint32_t /*lastInProcess*/) { return 1; }
  // Clears the card's frame memory.
  virtual void CleanSdram() {}
  virtual uint32_t EnableSimulation() { return 1; }

  // ---- CG overlay layers (32-bit pixels); the root has none: 1, nothing written.
  virtual uint32_t GetCgBuffer(uint32_t** /*buffer*/) { return 1; }
  virtual uint32_t GetCgPixel(int32_t /*x*/, uint32_t /*y*/, uint32_t* /*value*/) { return 1; }
  virtual uint32_t SetCgPixel(uint32_t /*x*/, uint32_t /*y*/, uint32_t /*value*/) { return 1; }
  virtual uint32_t GetCgRow(uint32_t /*y*/, uint32_t* /*row*/) { return 1; }
  virtual uint32_t SetCgRow(uint32_t /*y*/, const uint32_t* /*row*/) { return 1; }
  virtual uint32_t GetCgRowSegment(uint32_t /*x*/, uint32_t /*y*/, uint32_t /*count*/, uint32_t* /*pixels*/) {
    return 1;
  }
  virtual uint32_t SetCgRowSegment(uint32_t /*x*/, uint32_t /*y*/, uint32_t /*count*/, const uint32_t* /*pixels*/) {
    return 1;
  }
  virtual uint32_t GetCgColumn(uint32_t /*x*/, uint32_t* /*column*/) { return 1; }
  virtual uint32_t SetCgColumn(uint32_t /*x*/, const uint32_t* /*column*/) { return 1; }
  virtual uint32_t GetCgColumnSegment(uint32_t /*x*/, uint32_t /*y*/, uint32_t /*count*/, uint32_t* /*pixels*/) {
    return 1;
  }
  virtual uint32_t SetCgColumnSegment(uint32_t /*x*/, uint32_t /*y*/, uint32_t /*count*/,
                                      const uint32_t* /*pixels*/) {
    return 1;
  }
  virtual uint32_t GetCgLayer(uint32_t* /*pixels*/, uint32_t /*layer*/) { return 1; }
  virtual uint32_t SetCgLayer(const uint32_t* /*pixels*/, uint32_t /*layer*/) { return 1; }
  virtual uint32_t ClearCurrentScreen() { return 1; }
  virtual uint32_t GetCgRect(uint32_t /*x*/, uint32_t /*y*/, uint32_t /*width*/, uint32_t /*height*/,
                             uint32_t* /*pixels*/) {
    return 1;
  }
  virtual uint32_t SetCgRect(uint32_t /*x*/, uint32_t /*y*/, uint32_t /*width*/, uint32_t /*height*/,
                             const uint32_t* /*pixels*/) {
    return 1;
  }
  // Always the object's own SetCgRect.
  virtual uint32_t UpdateCgRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels) {
    return SetCgRect(x, y, width, height, pixels);
  }
  // The root keeps no board support to forward to: 1, nothing done.
  virtual uint32_t PulseCgControl() { return 1; }
  virtual uint32_t GetCgControlState(uint32_t* /*state*/) { return 1; }
  virtual uint32_t ReadCardFrame(uint32_t* /*frame*/) { return 1; }

  // ---- Field events.
  virtual uint32_t InitialFieldEvent(LPCWSTR /*name*/, HANDLE* /*event*/) { return 1; }
  virtual uint32_t CloseFieldEvent(HANDLE /*event*/) { return 0; }
  virtual uint32_t CloseNamedFieldEvent(LPCWSTR /*name*/) { return 1; }
  virtual uint32_t GetFieldInterruptEvent(LPCWSTR /*name*/, HANDLE* /*event*/) { return 1; }
  virtual uint32_t WaitField(uint32_t* /*state*/) { return 1; }

  CString m_strName;
  // Written by the base card's open before the engine is opened.
  uint32_t m_uiCardIndex = 0;
  uint32_t m_uiCardType = 0;
  // Copied from the base card after its first-open steps.
  uint32_t m_uiDeviceCardCode = 0;
  uint32_t m_uiChipSetType = 0;

  // Field-event registry (the A7 family works on it).
  HANDLE m_hExitEvent = nullptr;
  uint32_t m_uiLastFieldState = 0;
  CNamedEventList m_NamedEvents;
  // 256 handles while the registry's table exists, else null.
  HANDLE* m_pEventTable = nullptr;
  uint32_t m_uiRegistryOpen = 0;
  HANDLE m_hNotifierThread = nullptr;
};

}  // namespace iosdk
