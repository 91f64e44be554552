// Register layout of the Xilinx I/O FPGA: one bank per stream direction, the global block at
// 0x6000 and the gates by FPGA version.
#pragma once

#include <cstdint>

namespace iosdk {
namespace xilinx_regs {

// From this version on a bank's enable bit and its pulse bits have registers of their own.
inline constexpr uint32_t kSplitControlVersion = 0x60200;
// From this version on window 1 is bit 23 of the global control, window 2 bit 24.
inline constexpr uint32_t kWindowSwapVersion = 0x60002;

struct Bank {
  uint32_t control;  // all bits below kSplitControlVersion
  uint32_t enable;   // bit 0 from kSplitControlVersion
  uint32_t pulse;    // bits 1 and 2 from kSplitControlVersion
  uint32_t status;
  uint32_t time_low;   // playback: next time; capture: buffer 0 (+4 per buffer)
  uint32_t time_high;
};

inline constexpr Bank kAudioPlayback = {0x2004, 0x2004, 0x2018, 0x2008, 0x200C, 0x2010};
inline constexpr Bank kVideoPlayback = {0x3004, 0x305C, 0x3058, 0x3008, 0x300C, 0x3010};
inline constexpr Bank kAudioCapture = {0x4004, 0x4054, 0x4058, 0x4008, 0x400C, 0x402C};
inline constexpr Bank kVideoCapture = {0x5004, 0x505C, 0x5058, 0x5008, 0x500C, 0x502C};

// Bank bits.
inline constexpr uint32_t kEnableBit = 0;
inline constexpr uint32_t kLockOrAdvanceBit = 1;  // capture: lock; playback: advance
inline constexpr uint32_t kAdvanceOrFlushBit = 2;  // capture: advance; playback: flush
inline constexpr uint32_t kModeBit = 3;
inline constexpr uint32_t kOverlayBit = 18;  // in 0x3004
inline constexpr uint32_t kCaptureModeRegister = 0x505C;
inline constexpr uint32_t kPlaybackModeRegister = 0x3004;

// Status bits.
inline constexpr uint32_t kWriteNoShift = 0;
inline constexpr uint32_t kReadNoShift = 8;
inline constexpr uint32_t kBufferNoMask = 7;
inline constexpr uint32_t kLockFlagBit = 29;
inline constexpr uint32_t kEmptyBit = 30;
inline constexpr uint32_t kFullBit = 31;
inline constexpr uint32_t kBuffers = 8;

// Global block.
inline constexpr uint32_t kGlobalControl = 0x6004;
inline constexpr uint32_t kResetBit = 0;
inline constexpr uint32_t kTimeLatchBit = 2;
inline constexpr uint32_t kWindowLowBit = 23;
inline constexpr uint32_t kWindowHighBit = 24;
inline constexpr uint32_t kFpgaVersion = 0x600C;
inline constexpr uint32_t kCardType = 0x6010;
inline constexpr uint32_t kCardTimeLow = 0x601C;
inline constexpr uint32_t kCardTimeHigh = 0x6020;
inline constexpr uint32_t kScratch = 0x6048;
inline constexpr uint32_t kStatusWord = 0x3024;
inline constexpr uint32_t kLinePhase = 0x301C;
inline constexpr uint32_t kFieldPhase = 0x3020;
inline constexpr uint32_t kOption = 0x3028;
inline constexpr uint32_t kLoopBack = 0x3060;
inline constexpr uint32_t kLoopBackBit = 27;
inline constexpr uint32_t kSdiStatus = 0x504C;

// I2C master block (the master itself is IIC_Oper).
inline constexpr uint32_t kIicBusRequest = 0x6000;
inline constexpr uint32_t kIicBusRequestBit = 29;
inline constexpr uint32_t kIicBusBusy = 0x6044;
inline constexpr uint32_t kIicBusBusyBit = 3;
inline constexpr uint32_t kIicOneByteEngine = 0x6024;
inline constexpr uint32_t kIicWordWrite = 0x6058;
inline constexpr uint32_t kIicWordControl = 0x605C;
inline constexpr uint32_t kIicWordStatus = 0x6060;
inline constexpr uint32_t kIicWordRead = 0x6064;
// From this version on the word engine carries the bytes.
inline constexpr uint32_t kWordEngineVersion = 0x60300;

}  // namespace xilinx_regs
}  // namespace iosdk
