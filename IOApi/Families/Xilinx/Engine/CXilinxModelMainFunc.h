// The streaming engines of the seven Xilinx I/O card models (not the CG cards): the Xilinx I/O
// engine with the model's open, its capture read routine chosen by the FPGA version the board
// support cached at open, its playback write on the single playback channel, and a stored level
// (0-255) that the model's command facade resets. A row per model gives the differences; the
// large form also keeps buffers, queues and an event that no operation uses.
#pragma once

#include <cstdint>
#include <type_traits>

#include "IOApi/Core/CBufferDesc.h"
#include "IOApi/Core/CFifo.h"
#include "IOApi/Families/Xilinx/Engine/XilinxIoCardMainFunc.h"

namespace iosdk {

// Which capture read a model uses.
enum class XilinxFrameRead : uint8_t {
  kRepack,                  // the repacking read, always
  kDirectFrom60101,         // the direct read from FPGA 0x60101, else the repacking one
  kDirectAt60003From60101,  // the direct read at 0x60003 and from 0x60101, else the repacking one
};

struct XilinxMainFuncRow {
  uint32_t type;
  bool large;              // the large form
  bool refuseFrameType;    // SetVideoPlaybackFrameType answers 0
  XilinxFrameRead read;
  bool writeOnGivenChannel;  // the write uses the caller's playback channel (else channel 0's object)
};

// clang-format off
inline constexpr XilinxMainFuncRow kXilinxMainFuncRows[] = {
    {0x6000, true,  false, XilinxFrameRead::kRepack,                 false},
    {0x6100, true,  false, XilinxFrameRead::kDirectFrom60101,        false},
    {0x6200, false, false, XilinxFrameRead::kRepack,                 false},
    {0x6300, true,  true,  XilinxFrameRead::kDirectAt60003From60101, true},
    {0x6400, false, false, XilinxFrameRead::kRepack,                 false},
    {0x6500, true,  false, XilinxFrameRead::kRepack,                 false},
    {0x6600, true,  false, XilinxFrameRead::kDirectFrom60101,        false},
};
// clang-format on

template <uint32_t Type>
constexpr const XilinxMainFuncRow& XilinxMainFuncRowOf() {
  constexpr uint32_t type = Type == 0x6110 ? 0x6100 : Type;
  for (const XilinxMainFuncRow& row : kXilinxMainFuncRows)
    if (row.type == type) return row;
  return kXilinxMainFuncRows[0];
}

// The small form and what both forms do.
class CXilinxModelMainFunc : public XilinxIoCardMainFunc {
 public:
  static constexpr uint32_t kMaxLevel = 255;

  CXilinxModelMainFunc(const XilinxMainFuncRow& row, uint32_t cardNumber, XilinxIoCardBoardSupport* boardSupport,
                       CDmaRequestQueue* queue);
  ~CXilinxModelMainFunc() override {}

  const XilinxMainFuncRow& Row() const { return m_row; }

  // The engine's open with the first-in-process flag for both of its flags; 1 or 0.
  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  // Px6300: 0, nothing changed; else the engine's.
  uint32_t SetVideoPlaybackFrameType(uint32_t channel, uint32_t type) override;
  // The row's read routine on the channel's capture object; 0 for a channel without one.
  uint32_t ReadOneVideoFrame(uint32_t channel, uint64_t* stamp, uint8_t* frame) override;
  // Playback channel 0's object whatever the channel (Px6300: the channel's); 0 without one.
  uint32_t WriteOneVideoFrame(uint32_t channel, uint64_t stamp, uint8_t* frame) override;

  // Stores a level of at most 255; 0 and nothing changed above it.
  virtual uint32_t SetStoredLevel(uint32_t level);
  uint32_t StoredLevel() const { return m_uiStoredLevel; }

  XilinxIoCardBoardSupport* m_pModelBoardSupport;
  // 0 until set (the facade's RestoreDefault sets 128).
  uint32_t m_uiStoredLevel = 0;
  uint32_t m_uiModelCardNumber;

 private:
  // The direct read for this FPGA version.
  bool reads_directly(uint32_t fpgaVersion) const;
  const XilinxMainFuncRow& m_row;
};

// The large form: buffers, a count, an event and two descriptor queues, all unused by the engine.
class CXilinxLargeMainFunc : public CXilinxModelMainFunc {
 public:
  static constexpr uint32_t kInitialCount = 8;
  static constexpr uint32_t kQueueTimeoutMs = 10000;

  CXilinxLargeMainFunc(const XilinxMainFuncRow& row, uint32_t cardNumber, XilinxIoCardBoardSupport* boardSupport,
                       CDmaRequestQueue* queue);
  // Frees the buffers that exist, then the queues (second first).
  ~CXilinxLargeMainFunc() override;

  // Signals and closes the event (then null), then the engine's close.
  uint32_t Close(uint32_t lastOverall, uint32_t lastInProcess) override;

  // Two operations that do nothing; 1. The non-virtual pair calls them.
  virtual uint32_t ReservedOperationA() { return 1; }
  virtual uint32_t ReservedOperationB() { return 1; }
  uint32_t CallReservedA() { return ReservedOperationA(); }
  uint32_t CallReservedB() { return ReservedOperationB(); }

  void* m_pAlignedBufferA = nullptr;
  void* m_pAlignedBufferB = nullptr;
  uint32_t m_uiCount = kInitialCount;
  HANDLE m_hEvent = nullptr;
  uint32_t m_uiWordA = 0;
  CFifo<CBufferDesc> m_QueueA;
  CFifo<CBufferDesc> m_QueueB;
  uint32_t m_uiWordB = 0;
};

// The engine of one card type.
template <uint32_t Type>
class CXilinxModelMainFuncOf
    : public std::conditional_t<XilinxMainFuncRowOf<Type>().large, CXilinxLargeMainFunc, CXilinxModelMainFunc> {
  using Form =
      std::conditional_t<XilinxMainFuncRowOf<Type>().large, CXilinxLargeMainFunc, CXilinxModelMainFunc>;

 public:
  CXilinxModelMainFuncOf(uint32_t cardNumber, XilinxIoCardBoardSupport* boardSupport, CDmaRequestQueue* queue)
      : Form(XilinxMainFuncRowOf<Type>(), cardNumber, boardSupport, queue) {}
};

using CPx6000ioMainFunc = CXilinxModelMainFuncOf<0x6000>;
using CPx6100ioMainFunc = CXilinxModelMainFuncOf<0x6100>;
using CPx6200ioMainFunc = CXilinxModelMainFuncOf<0x6200>;
using CPx6300ioMainFunc = CXilinxModelMainFuncOf<0x6300>;
using CPx6400ioMainFunc = CXilinxModelMainFuncOf<0x6400>;
using CPx6500ioMainFunc = CXilinxModelMainFuncOf<0x6500>;
using CPx6600ioMainFunc = CXilinxModelMainFuncOf<0x6600>;

}  // namespace iosdk
