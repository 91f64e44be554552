// What the board supports of the two CG cards (Px6050Cg 0x6050, Px6650Cg 0x6650) share over the
// model layer: the overlay's control select A (stored in settings byte 59, written to 0x3004 bits
// 22-24), the CG control word kept here, the CG hooks, the restore wrapper, and the CG frame output:
// a frame (4:2:2 picture, then the key plane) goes into the card's next of eight playback slots of
// 6,220,800 bytes, the key plane of an SD or 720-line frame at 4,147,200 into its slot. The board
// lock covers the transfers only.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAdv7181.h"
#include "IOApi/Chips/CCs4265.h"
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxModelBoardSupport.h"
#include "IOApi/Families/Xilinx/CXilinxCgFpga.h"
#include "IOApi/Families/Xilinx/CXilinxModelCardDevice.h"

namespace iosdk {

class CXilinxCgBoardSupport : public CXilinxModelBoardSupport {
 public:
  static constexpr uint32_t kSlotBytes = CXilinxModelCardDevice::kCgToCardSlot;
  static constexpr uint32_t kKeyPlaneOffset = CXilinxModelCardDevice::kCgSecondPart;
  static constexpr uint32_t kSlots = 8;
  static constexpr uint32_t kMaxSelectA = 3;
  static constexpr uint32_t kFpgaCeiling = 0x60400;
  static constexpr uint32_t kStartupPauseMs = 10;

  CXilinxCgBoardSupport(const XilinxModelRow& row, uint32_t cardNumber, CXilinxModelCardDevice* device,
                        CXilinxCgFpga* fpga, CCardLockSet* lockSet, CBoardEeprom* store,
                        CXilinxSpiFlashProgrammer* flash, void* auxComponent, CDmaRequestQueue* dmaQueue);
  ~CXilinxCgBoardSupport() override;

  // ---- CG selects (CgFunction176-179: select A set and get, select B get and set).
  // Stores A (clamped to 3) while saving; writes 0x3004 bits 22-24 for 0-3 only; 1.
  uint32_t CgFunction176(uint32_t value) override;
  // The stored select A; 1 whatever the read gave.
  uint32_t CgFunction177(uint32_t* value) override;

  // The base first (logged on failure), then SetCgValue(0), the selects from the settings and the
  // chroma phase, CG value, line and field phases each read and set again.
  uint32_t RestoreBackedValue() override;
  // Through the base after the codec's re-initialisation, the board-wide cache kept.
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  // 0xB0/0xB1 the codec (0 without one); the rest the base's.
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;

  // ---- Added operations, in slot order.
  // This object's RestoreDefault; 1 when it succeeded.
  virtual uint32_t RestoreDefaultChecked();
  virtual uint32_t SetCgPointer(void* pointer);
  // Kept in m_uiCgValue and handed to the FPGA's hook; 1.
  virtual uint32_t SetCgValue(uint32_t value);
  virtual uint32_t SetCgSelect(uint32_t value);

  // ---- Non-virtual.
  // 1, the value unchanged: the FPGA gives none.
  uint32_t GetCgControlWord(uint32_t* /*value*/) { return 1; }
  // Kept only; 1.
  uint32_t SetCgControlWord(uint32_t value) {
    m_uiCgControlWord = value;
    return 1;
  }
  uint32_t RestoreCgDefault() { return RestoreDefault() != 0 ? 1 : 0; }
  // One CG frame of `size` bytes into the slot of the card's write number, laid out by the output
  // mode; the write number advances after a transfer that succeeded only. 0 when the buffer is
  // full, the write number is unreadable or above 7, the frame is null or larger than a slot, the
  // output mode has no layout, or a transfer failed.
  uint32_t WriteOneVideoFrame(const void* frame, uint32_t size, uint32_t channel);
  uint32_t IsPlaybackBufferFull(uint32_t channel) { return IsVideoPlaybackBufferFull(channel) != 0 ? 1 : 0; }

  // Model word of the messages ("Px6050", "Px6650").
  const char* ModelPrefix() const { return Row().prefix; }

  // ---- Steps the two models' initialisation and restore share.
  // The card type (the row's, or the row's without hardware) kept in m_uiBoardType, the FPGA below
  // the ceiling (else a message box naming `boxName`), then the card version into both members.
  uint32_t CheckCardTypeAndVersion(const char* boxName);
  // The I/O base's initialisation; logged on failure.
  uint32_t InitialIoBase();
  // Source select off and on, the output enabled, 10 ms, the CG start-up control.
  void StartCgOutput();
  // The picture controls neutral (on a card of the row's type), chroma 50, CG value 130, line and
  // field phases 512.
  void RestoreCgControls();
  // Sources 0 and 1 (the ADV7181's lock) and 2 (by the stored mode, its standard or HD lock); false
  // for another source.
  bool AnalogInputStatus(uint32_t source, uint32_t* status);

  uint32_t m_uiBoardType = 0;
  CXilinxModelCardDevice* m_pCgDevice;
  CXilinxCgFpga* m_pCgFpga;
  uint32_t m_uiCgValue = 0;
  uint32_t m_uiCgControlWord = 0;
  // Taken by the model's SetVideoMode and around the frame transfers.
  CCriticalSection m_csBoard;
  CString m_strCgWriteEventName;
};

}  // namespace iosdk
