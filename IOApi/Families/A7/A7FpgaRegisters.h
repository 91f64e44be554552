// Fixed bits, fields and registers of the A7 FPGA that are not entries of its address map.
#pragma once

#include <cstdint>

namespace iosdk::a7_reg {

// Global control register (map entry 104).
inline constexpr uint32_t kLoopbackBit = 12;
inline constexpr uint32_t kOutputSyncShift = 16;  // bits 16-18
inline constexpr uint32_t kOutputSyncMask = 7;
inline constexpr uint32_t kControlBit19 = 19;
inline constexpr uint32_t kOutputSyncResetBit = 20;
inline constexpr uint32_t kOutputSyncTypeShift = 8;  // bits 8-9
inline constexpr uint32_t kOutputSyncTypeWidth = 2;

// PCI Express link status (map entry 131).
inline constexpr uint32_t kLinkSpeedMask = 0xF;
inline constexpr uint32_t kLinkWidthShift = 4;  // bits 4-9
inline constexpr uint32_t kLinkWidthMask = 0x3F;
inline constexpr uint32_t kLinkSpeedGen1 = 1;
inline constexpr uint32_t kLinkSpeedGen2 = 2;

// DMA option register (map entry 132).
inline constexpr uint32_t kOptionBit31 = 31;
inline constexpr uint32_t kOptionBit0 = 0;

// Ring status registers.
inline constexpr uint32_t kRingFullBit = 31;
inline constexpr uint32_t kRingEmptyBit = 30;
inline constexpr uint32_t kRingFlagBit = 29;
inline constexpr uint32_t kRingReadShift = 8;  // bits 8-10
inline constexpr uint32_t kRingWriteShift = 0;  // bits 0-2
inline constexpr uint32_t kRingNumberMask = 7;
inline constexpr uint32_t kRingBuffers = 8;
inline constexpr uint32_t kRingSizeWidth = 4;

// Single capture registers of FPGAs older than 0x70300 (entries 253-256).
inline constexpr uint32_t kOldEnableBit = 0;
inline constexpr uint32_t kOldRequestBit = 1;
inline constexpr uint32_t kOldAdvanceBit = 2;

// Frame-ready status (map entry 189).
inline constexpr uint32_t kFrameReadyBit = 31;

// Capture control fields (shifts from the map).
inline constexpr uint32_t kScanModeWidth = 4;
inline constexpr uint32_t kScanModeWidthOld = 2;
inline constexpr uint32_t kInputFieldWidth = 6;

// Picture adjustment: the read-backs use channel 0's registers.
inline constexpr uint32_t kPictureBrightnessContrast = 0x51F8;
inline constexpr uint32_t kPictureHueSaturation = 0x51F4;
inline constexpr uint32_t kPictureNeutral = 0x800000;  // both halves neutral
inline constexpr uint32_t kGainUnity = 0x80;
inline constexpr uint32_t kGainNegative = 0x200;

// Line window (entries 187/188).
inline constexpr uint32_t kLineWindowFlag = 0x80000000;
inline constexpr uint32_t kLineWindowBit30 = 30;
inline constexpr uint32_t kLineWindowCountMask = 0x7FFF;
inline constexpr uint32_t kLineWindowSecondShift = 15;
inline constexpr uint32_t kLineWindowMaxPixels = 1920;

// Per-channel block at 0x6600 (entries 133-141).
inline constexpr uint32_t kChannelBlockStride = 0x80;
inline constexpr uint32_t kChannelBlockWords = 9;

// DMA engines.
inline constexpr uint32_t kDmaStartBit = 31;
inline constexpr uint32_t kDmaEngines = 4;  // per direction
inline constexpr uint32_t kDmaIdleByteMask = 0xFF;

// Card time: 10-us units; the latched playback high word uses 10 bits.
inline constexpr uint64_t kTimeScale = 100;
inline constexpr uint32_t kPlaybackHighMax = 0x3FF;

// FPGA version gates.
inline constexpr uint32_t kPerChannelVersion = 0x70300;
inline constexpr uint32_t kPictureScaleVersion = 0x7030A;  // above: the newer picture scales

}  // namespace iosdk::a7_reg
