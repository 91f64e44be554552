// Base of the bridge family of streaming engines: the fixed 720-pixel CG layers in the card-memory
// window, the copy of the on-card frame, the field-event registry with its notifier and the field
// wait. Results are 1 for success and 0 for failure.
#pragma once

#include <cstdint>

#include "IOApi/Card/CardMainFunc.h"
#include "IOApi/Card/ModeCgLayers.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CBoardSupport;

class CPlxMainFuncBase : public CardMainFunc {
 public:
  static constexpr uint32_t kCgWidth = 720;
  static constexpr uint32_t kPalLines = 576;
  static constexpr uint32_t kNtscLines = 488;
  // Words of one layer (720 x 576); four layers, then the on-card frame plane.
  static constexpr uint32_t kLayerWords = kCgWidth * kPalLines;
  static constexpr uint32_t kCgRows = 5 * kPalLines;
  static constexpr uint32_t kCgBufferWords = kCgRows * kCgWidth;
  // Word offset of the on-card frame plane (byte 0x654000).
  static constexpr uint32_t kFramePlaneWord = 4 * kLayerWords;
  static constexpr uint32_t kFramePlaneValue = 0x808010;
  // Closing a field event waits this long for the notifier's pass to end.
  static constexpr uint32_t kFieldCloseWaitMs = 30;
  // The notifier's pause between passes.
  static constexpr uint32_t kNotifierPauseMs = 5;
  // WaitField polls the status word every millisecond, this many times, before it gives up.
  static constexpr uint32_t kWaitFieldPolls = 1000;

  // Keeps the board support (not owned).
  CPlxMainFuncBase(uint32_t cardNumber, CBoardSupport* boardSupport);
  ~CPlxMainFuncBase() override;

  // firstInProcess maps the CG buffer, firstOverall clears it, and the event table is made.
  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  // lastInProcess frees the event table and forgets the registry (no handle is closed).
  uint32_t Close(uint32_t lastOverall, uint32_t lastInProcess) override;
  uint32_t EnableSimulation() override;

  // ---- CG layers. Every access outside the 2,880 rows of the window, or without a window, is 0.
  uint32_t GetCgBuffer(uint32_t** buffer) override;
  uint32_t GetCgPixel(int32_t x, uint32_t y, uint32_t* value) override;
  uint32_t SetCgPixel(uint32_t x, uint32_t y, uint32_t value) override;
  uint32_t GetCgRow(uint32_t y, uint32_t* row) override;
  uint32_t SetCgRow(uint32_t y, const uint32_t* row) override;
  uint32_t GetCgRowSegment(uint32_t x, uint32_t y, uint32_t count, uint32_t* pixels) override;
  uint32_t SetCgRowSegment(uint32_t x, uint32_t y, uint32_t count, const uint32_t* pixels) override;
  // 576 or 488 rows by the board support's PAL flag.
  uint32_t GetCgColumn(uint32_t x, uint32_t* column) override;
  uint32_t SetCgColumn(uint32_t x, const uint32_t* column) override;
  // y + count within 576 rows for either standard.
  uint32_t GetCgColumnSegment(uint32_t x, uint32_t y, uint32_t count, uint32_t* pixels) override;
  uint32_t SetCgColumnSegment(uint32_t x, uint32_t y, uint32_t count, const uint32_t* pixels) override;
  // Layer 0 to 3 at layer x 414,720 words from the current layer; 576 or 488 rows.
  uint32_t GetCgLayer(uint32_t* pixels, uint32_t layer) override;
  uint32_t SetCgLayer(const uint32_t* pixels, uint32_t layer) override;
  // Rows 0-2303 to 0 and rows 2304-2879 to 0x808010, through the SDK's block helpers.
  uint32_t ClearCurrentScreen() override;
  // From the current layer; y + h may run through the four layers.
  uint32_t GetCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t* pixels) override;
  // From the start of the buffer; y + h within 576.
  uint32_t SetCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* pixels) override;
  uint32_t PulseCgControl() override;
  uint32_t GetCgControlState(uint32_t* state) override;
  // 576 (PAL) or 488 rows of the on-card frame plane.
  uint32_t ReadCardFrame(uint32_t* frame) override;

  // ---- Field events.
  uint32_t InitialFieldEvent(LPCWSTR name, HANDLE* event) override;
  uint32_t CloseFieldEvent(HANDLE event) override;
  uint32_t CloseNamedFieldEvent(LPCWSTR name) override;
  uint32_t GetFieldInterruptEvent(LPCWSTR name, HANDLE* event) override;
  // Waits for bit 0 of the status word to change, at most kWaitFieldPolls ms; 0 when it never does.
  uint32_t WaitField(uint32_t* state) override;
  // The notifier thread's body: enables the card interrupt, then runs passes until the exit event.
  virtual uint32_t FieldEventThread();

  // One pass of the notifier: 0 once the exit event is signalled; else signals every registered
  // event when the card interrupt fired, pauses and returns 1.
  uint32_t FieldEventPass();

  CString m_strNamePrefix;
  uint32_t m_uiReserved0 = 0;
  uint32_t m_uiNoHardware = 0;
  uint32_t m_uiReserved1 = 0;
  uint32_t m_uiReserved2 = 0;
  CBoardSupport* m_pBoardSupport;
  // The card-memory window (2,880 rows of 720 words); null until Open, and on cards without one.
  uint32_t* m_pCgBuffer = nullptr;
  // Guards the event table between the calls and the notifier.
  CCriticalSection m_csRegistry;

 protected:
  // Word offset of the current CG layer.
  virtual uint64_t CurrentLayerOffset() const { return 0; }
  ModeCgLayers Layers() const {
    return ModeCgLayers{m_pCgBuffer, m_pCgBuffer ? kCgBufferWords : 0, kCgWidth, kPalLines, CurrentLayerOffset()};
  }
  // 576 when the board support's PAL flag is set, else 488.
  uint32_t StandardLines() const;

 private:
  static DWORD NotifierRoutine(LPVOID parameter);
  // Clears every table entry equal to `event`; the registry lock must be held.
  void ForgetEventLocked(HANDLE event);
  // Closes and clears every entry of the table and empties the list.
  void CloseAllFieldEvents();
  bool TableEmptyLocked() const;
  // Signals the notifier to end, waits for it and forgets it; the registry is closed.
  void StopNotifier();
};

}  // namespace iosdk
