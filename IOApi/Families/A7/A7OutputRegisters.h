// Output block of the A7 FPGA as the board support programs it: the per-channel output control
// register and the single timing registers behind it.
#pragma once

#include <cstdint>

namespace iosdk::a7_out {

// Output control of channel c at kControl + kChannelStride × c.
inline constexpr uint32_t kControl = 0x3000;
inline constexpr uint32_t kChannelStride = 0x200;
inline constexpr uint32_t kRunningBit = 0;
inline constexpr uint32_t kRate1001Bit = 4;
inline constexpr uint32_t kClockClassShift = 8;  // bits 8-9
inline constexpr uint32_t kClockClassMask = 0x3u << kClockClassShift;

// Timing registers, written in this order.
inline constexpr uint32_t kTimingFirst = 0x3040;  // 0x3040 ... 0x3060, 4 bytes apart
inline constexpr uint32_t kTimingWords = 9;
inline constexpr uint32_t kInterlaceWord = 0x305C;  // bits 17-31 are kept
inline constexpr uint32_t kInterlaceKeepMask = 0xFFFE0000u;
inline constexpr uint32_t kSamplesPerFrame = 0x3070;

// Reset bit of output channel c at kChannelReset + kChannelStride × c.
inline constexpr uint32_t kChannelReset = 0x6408;
inline constexpr uint32_t kChannelResetBit = 0;

}  // namespace iosdk::a7_out

namespace iosdk::a7_cap {

// Capture colour format code in bits 0-7.
inline constexpr uint32_t kFormat = 0x500C;
inline constexpr uint32_t kFormatWidth = 8;
inline constexpr uint32_t kChannelStride = 0x200;
inline constexpr uint32_t kInterlacedBit = 1;

}  // namespace iosdk::a7_cap

namespace iosdk::a7_card {

// Card register the streaming engine sets to kRegister1034Value.
inline constexpr uint32_t kRegister1034 = 0x1034;
inline constexpr uint32_t kRegister1034Value = 0x7000;
// Bit of the global status register (map entry 105) the CG status reads.
inline constexpr uint32_t kGlobalStatusBit0 = 0;

}  // namespace iosdk::a7_card
