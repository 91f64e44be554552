// Register layout of the PCI-bridge FPGA generation, the layout that CFpgaBase's own bodies use:
// register numbers (byte offsets in the FPGA register window), control-register bits, queue state
// fields and the register-0x60 I2C master's bits and command words.
#pragma once

#include <cstdint>

namespace iosdk {

// Register numbers of the four control registers; A and B carry channel 0 and the card-wide bits,
// C and D channel 1.
struct FpgaControlRegisters {
  uint32_t a;
  uint32_t b;
  uint32_t c;
  uint32_t d;
};

namespace fpga_root {

inline constexpr FpgaControlRegisters kDefaultControlRegisters = {0x10, 0x90, 0x200, 0x300};

// Indirect access port: command (1 write, 2 read), address, data (low 8 bits), completion.
inline constexpr uint32_t kIndirectCommand = 0x00;
inline constexpr uint32_t kIndirectAddress = 0x04;
inline constexpr uint32_t kIndirectData = 0x08;
inline constexpr uint32_t kIndirectDone = 0x0C;
inline constexpr uint32_t kIndirectWrite = 1;
inline constexpr uint32_t kIndirectRead = 2;

inline constexpr uint32_t kStatus = 0x14;  // bit 0 overlay control state, bit 4
inline constexpr uint32_t kStatusWord = 0x18;
inline constexpr uint32_t kCardType = 0x1C;
inline constexpr uint32_t kLinePhase = 0x24;
inline constexpr uint32_t kOption28 = 0x28;
inline constexpr uint32_t kFieldPhase = 0x2C;
inline constexpr uint32_t kOption30 = 0x30;
inline constexpr uint32_t kWindow3C = 0x3C;
inline constexpr uint32_t kWindow40 = 0x40;
inline constexpr uint32_t kWindow44 = 0x44;
inline constexpr uint32_t kWindow48 = 0x48;
inline constexpr uint32_t kScratch = 0x50;
inline constexpr uint32_t kIic = 0x60;
inline constexpr uint32_t kRelay6C = 0x6C;
inline constexpr uint32_t kAudioRelayBit = 7;  // in 0x6C, channel 0
inline constexpr uint32_t kFpgaVersion = 0xF0;
inline constexpr uint32_t kAudioPlaybackBufferIndex = 0xEC;
inline constexpr uint32_t kVideoPlaybackBeginLow = 0x158;
inline constexpr uint32_t kVideoPlaybackBeginHigh = 0x15C;
inline constexpr uint32_t kAudioPlaybackBeginLow = 0x160;
inline constexpr uint32_t kAudioPlaybackBeginHigh = 0x164;

inline constexpr uint32_t kWindowDefault3C = 0;
inline constexpr uint32_t kWindowDefault44 = 0;
inline constexpr uint32_t kWindowDefault40 = 720;
inline constexpr uint32_t kWindowDefault48 = 288;

// Queue state registers, index = channel.
inline constexpr uint32_t kVideoCaptureQueue[2] = {0x94, 0x204};
inline constexpr uint32_t kVideoPlaybackQueue[2] = {0x98, 0x250};
inline constexpr uint32_t kAudioCaptureQueue[2] = {0xC0, 0x304};
inline constexpr uint32_t kAudioPlaybackQueue[2] = {0xC4, 0x358};

// Queue state fields.
inline constexpr uint32_t kQueueWriteShift = 0;
inline constexpr uint32_t kQueueReadShift = 8;
inline constexpr uint32_t kQueuePositionMask = 0xFF;
inline constexpr uint32_t kQueueAckBit = 29;
inline constexpr uint32_t kQueueEmptyBit = 30;
inline constexpr uint32_t kQueueFullBit = 31;
inline constexpr uint32_t kQueueBuffers = 8;

// Time-stamp registers: buffer i of a capture queue at low[ch] + 4 i, high[ch] + 4 i.
inline constexpr uint32_t kVideoCaptureStampLow[2] = {0x9C, 0x210};
inline constexpr uint32_t kVideoCaptureStampHigh[2] = {0x118, 0x230};
inline constexpr uint32_t kAudioCaptureStampLow[2] = {0xC8, 0x310};
inline constexpr uint32_t kAudioCaptureStampHigh[2] = {0x138, 0x330};
inline constexpr uint32_t kVideoPlaybackTimeLow[2] = {0xBC, 0x254};
inline constexpr uint32_t kVideoPlaybackTimeHigh[2] = {0x110, 0x258};
inline constexpr uint32_t kAudioPlaybackTimeLow[2] = {0xE8, 0x350};
inline constexpr uint32_t kAudioPlaybackTimeHigh[2] = {0x114, 0x354};

// A bit of one of the control registers.
enum class ControlReg : uint8_t { A, B, C, D };
struct ControlBit {
  ControlReg reg;
  uint8_t bit;
};

inline constexpr ControlBit kVideoRelay = {ControlReg::A, 0};  // channel 0 only
inline constexpr ControlBit kControlA1 = {ControlReg::A, 1};
inline constexpr ControlBit kOverlayPulse = {ControlReg::A, 2};
inline constexpr ControlBit kOverlayOption = {ControlReg::A, 3};
inline constexpr ControlBit kSyncFromInput0 = {ControlReg::A, 4};
inline constexpr ControlBit kNtsc = {ControlReg::A, 12};
inline constexpr ControlBit kControlA13 = {ControlReg::A, 13};
inline constexpr ControlBit kControlA14 = {ControlReg::A, 14};
inline constexpr ControlBit kAutoStartCh0Off = {ControlReg::A, 17};  // channel 0 runs while 0
inline constexpr ControlBit kAutoStartCh1On = {ControlReg::A, 18};
inline constexpr ControlBit kControlA19 = {ControlReg::A, 19};
inline constexpr ControlBit kWindowLoad = {ControlReg::A, 20};
inline constexpr ControlBit kControlA21 = {ControlReg::A, 21};
inline constexpr ControlBit kControlA29 = {ControlReg::A, 29};
inline constexpr ControlBit kVideoLoopback = {ControlReg::B, 4};
inline constexpr ControlBit kIicBus1 = {ControlReg::B, 19};
inline constexpr ControlBit kControlB23 = {ControlReg::B, 23};
inline constexpr ControlBit kControlD12 = {ControlReg::D, 12};

// Per-channel bits, index = channel.
inline constexpr ControlBit kVideoCaptureEnable[2] = {{ControlReg::A, 2}, {ControlReg::C, 4}};
inline constexpr ControlBit kAudioCaptureEnable[2] = {{ControlReg::B, 11}, {ControlReg::D, 11}};
inline constexpr ControlBit kVideoCaptureAdvance[2] = {{ControlReg::B, 2}, {ControlReg::C, 0}};
inline constexpr ControlBit kVideoPlaybackAdvance[2] = {{ControlReg::B, 3}, {ControlReg::C, 2}};
inline constexpr ControlBit kAudioCaptureAdvance[2] = {{ControlReg::B, 7}, {ControlReg::D, 7}};
inline constexpr ControlBit kAudioPlaybackAdvance[2] = {{ControlReg::B, 8}, {ControlReg::D, 8}};
inline constexpr ControlBit kVideoCaptureLock[2] = {{ControlReg::B, 5}, {ControlReg::C, 1}};
inline constexpr ControlBit kAudioCaptureLock[2] = {{ControlReg::B, 9}, {ControlReg::D, 9}};
inline constexpr ControlBit kVideoPlaybackFlush[2] = {{ControlReg::B, 6}, {ControlReg::C, 3}};
inline constexpr ControlBit kAudioPlaybackFlush[2] = {{ControlReg::B, 10}, {ControlReg::D, 10}};

// Register 0x60, line interface.
inline constexpr uint32_t kIicDataOutBit = 0;
inline constexpr uint32_t kIicDataReleaseBit = 1;
inline constexpr uint32_t kIicClockBit = 2;
inline constexpr uint32_t kIicStrobeBit = 3;
inline constexpr uint32_t kIicDataInBit = 4;
inline constexpr uint32_t kIicLatchDoneBit = 5;

// Register 0x60, byte engine: command bits, status bits and the received byte.
inline constexpr uint32_t kIicGo = 0x01;
inline constexpr uint32_t kIicNoAck = 0x08;
inline constexpr uint32_t kIicSend = 0x10;
inline constexpr uint32_t kIicReceive = 0x20;
inline constexpr uint32_t kIicStop = 0x40;
inline constexpr uint32_t kIicStart = 0x80;
inline constexpr uint32_t kIicByteShift = 8;
inline constexpr uint32_t kIicReadFlag = 1u << 8;
inline constexpr uint32_t kIicBusyBit = 9;
inline constexpr uint32_t kIicNotAckedBit = 15;
inline constexpr uint32_t kIicReceivedShift = 16;
inline constexpr uint32_t kIicStartCommand = kIicStart | kIicSend | kIicGo;           // 0x91
inline constexpr uint32_t kIicWriteCommand = kIicSend | kIicGo;                       // 0x11
inline constexpr uint32_t kIicWriteLastCommand = kIicStop | kIicSend | kIicGo;        // 0x51
inline constexpr uint32_t kIicReadLastCommand = kIicStop | kIicReceive | kIicNoAck | kIicGo;  // 0x69

}  // namespace fpga_root
}  // namespace iosdk
