// The streaming engine of the two high-definition CG cards of the Xilinx I/O generation
// (Px6050Cg, card type 0x6050, and Px6650Cg, 0x6650): the Xilinx I/O engine plus the CG buffer in
// SDK shared memory, the card's field event, two CG threads that do nothing, and the clearing and
// testing of the card's frame memory over DMA. The two cards differ only in the row they are built
// with.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/Engine/XilinxIoCardMainFunc.h"

namespace iosdk {

struct XilinxCgCardRow {
  // Class name that begins every log line.
  const char* name;
  // Open takes channel 1's video mode as the CG video mode (else the CG geometry stays as it is).
  bool cgModeFromChannel1;
  // A failed read in the memory test shows the transfer-error message (else it fails silently).
  bool readFailureMessage;
};

inline constexpr XilinxCgCardRow kPx6050CgRow = {"Px6050CgMainFunc", true, true};
inline constexpr XilinxCgCardRow kPx6650CgRow = {"Px6650CgMainFunc", false, false};

class XilinxCgMainFunc : public XilinxIoCardMainFunc {
 public:
  static constexpr uint32_t kCgSectionBytes = 0x7F8000;
  // The card's frame memory: 128 blocks of 1 MB.
  static constexpr uint32_t kMemoryBlocks = 128;
  static constexpr uint32_t kBlockBytes = 0x100000;
  static constexpr uint32_t kCgThreadGapMs = 200;
  static constexpr uint32_t kClearSettleMs = 50;
  static constexpr uint32_t kTestSettleMs = 500;
  static constexpr uint32_t kTestFill = 0x55AA55AAu;

  XilinxCgMainFunc(uint32_t cardNumber, XilinxIoCardBoardSupport* boardSupport, CDmaRequestQueue* queue,
                   const XilinxCgCardRow& row);
  ~XilinxCgMainFunc() override {}

  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  uint32_t Close(uint32_t lastOverall, uint32_t lastInProcess) override;
  // The memory clear, only while the CG threads are disabled.
  void CleanSdram() override;
  // Zeroes the CG buffer while the card is open, as far as the mapping reaches.
  uint32_t ClearCurrentScreen() override;
  // Channel 0's frame (4:2:2 at the size of its video mode) from card address 0.
  uint32_t ReadCardFrame(uint32_t* frame) override;
  uint32_t WaitField(uint32_t* value) override;

  // The card-memory test (clear 0) or clear (clear 1), with every channel direction stopped around
  // it. A clear stops at the first failed transfer and leaves the channels stopped; a test compares
  // every word of every block and restarts the channels, giving 0 when a word differed.
  uint32_t TestSdram(uint32_t clear);

  static DWORD CgThreadA(LPVOID parameter);
  static DWORD CgThreadB(LPVOID parameter);

  const XilinxCgCardRow& m_Row;
  // 1 until a memory test completes; the command facade sets and clears it.
  uint32_t m_uiThreadsDisabled = 1;
  CString m_strMappingName;
  HANDLE m_hMapping = nullptr;
  uint32_t m_uiOpened = 0;
  uint32_t m_uiCardNumber;
  HANDLE m_hCgExitEvent = nullptr;
  HANDLE m_hCgFieldEvent = nullptr;
  HANDLE m_hCgThreadB = nullptr;
  HANDLE m_hCgThreadA = nullptr;
  CString m_strFieldEventName;
  uint32_t m_uiReserved = 0;

 private:
  void StopChannels();
  void StartChannels();
  // 1 when every block was cleared, 0 at the first failure (allocation included).
  uint32_t ClearMemory();
  // 1 when every word matched, 0 when one differed, -1 when a transfer or allocation failed.
  int CompareMemory();
};

class Px6050CgMainFunc final : public XilinxCgMainFunc {
 public:
  Px6050CgMainFunc(uint32_t cardNumber, XilinxIoCardBoardSupport* boardSupport, CDmaRequestQueue* queue)
      : XilinxCgMainFunc(cardNumber, boardSupport, queue, kPx6050CgRow) {}
};

class Px6650CgMainFunc final : public XilinxCgMainFunc {
 public:
  Px6650CgMainFunc(uint32_t cardNumber, XilinxIoCardBoardSupport* boardSupport, CDmaRequestQueue* queue)
      : XilinxCgMainFunc(cardNumber, boardSupport, queue, kPx6650CgRow) {}
};

}  // namespace iosdk
