// The A7 FPGA's address map: 259 entries of register numbers, per-channel strides and bit
// positions that the A7 register map reads at every access. Built with the current layout; FPGAs
// older than version 0x70300 get the older values of some entries (ConfigureFpgaAddr). The values
// of both layouts live in FpgaAddressMap.cpp only.
#pragma once

#include <cstdint>

namespace iosdk {

// Entry numbers with a role in the map (the rest keep their place in the layout).
namespace fpga_addr {
inline constexpr uint32_t kDmaEngineBase = 0;    // engine k: 5k + 0..4
inline constexpr uint32_t kDmaEngineEntries = 5;
inline constexpr uint32_t kDmaReadStatus = 40;
inline constexpr uint32_t kDmaWriteStatus = 41;
inline constexpr uint32_t kAudioPlaybackBase = 42;
inline constexpr uint32_t kAudioPlaybackStride = 43;
inline constexpr uint32_t kAudioPlaybackControl = 44;
inline constexpr uint32_t kAudioPlaybackStatus = 45;
inline constexpr uint32_t kVideoPlaybackBase = 62;
inline constexpr uint32_t kVideoPlaybackStride = 63;
inline constexpr uint32_t kVideoPlaybackControl = 64;
inline constexpr uint32_t kVideoPlaybackStatus = 65;
inline constexpr uint32_t kOutputSyncPhase = 88;
inline constexpr uint32_t kGlobalBase = 102;
inline constexpr uint32_t kCardType = 103;
inline constexpr uint32_t kGlobalControl = 104;
inline constexpr uint32_t kGlobalStatus = 105;
inline constexpr uint32_t kFpgaVersion = 106;
inline constexpr uint32_t kIicRegister1 = 107;  // 107-110
inline constexpr uint32_t kPlaybackBeginLow = 113;
inline constexpr uint32_t kPlaybackBeginHigh = 114;
inline constexpr uint32_t kScratch = 121;
inline constexpr uint32_t kPcieLink = 131;
inline constexpr uint32_t kDmaOption = 132;
inline constexpr uint32_t kVideoCaptureBase = 157;
inline constexpr uint32_t kVideoCaptureStride = 158;
inline constexpr uint32_t kVideoCaptureControl = 159;
inline constexpr uint32_t kVideoCaptureStatus = 160;
inline constexpr uint32_t kVideoCaptureSize = 161;
inline constexpr uint32_t kVideoCaptureStampLow = 163;   // buffer n: + n
inline constexpr uint32_t kVideoCaptureStampHigh = 171;  // buffer n: + n
inline constexpr uint32_t kAudioCaptureBase = 215;
inline constexpr uint32_t kAudioCaptureStride = 216;
inline constexpr uint32_t kAudioCaptureControl = 217;
inline constexpr uint32_t kAudioCaptureStatus = 218;
inline constexpr uint32_t kOldVideoCaptureEnable = 253;
inline constexpr uint32_t kOldAudioCaptureEnable = 254;
inline constexpr uint32_t kOldVideoCaptureRequest = 255;
inline constexpr uint32_t kOldAudioCaptureRequest = 256;
inline constexpr uint32_t kChannelReset = 257;
inline constexpr uint32_t kChannelResetBit = 258;
}  // namespace fpga_addr

struct FpgaAddressMap {
  static constexpr uint32_t kEntries = 259;
  // From this FPGA version on the current layout holds.
  static constexpr uint32_t kCurrentLayoutVersion = 0x70300;

  // The current layout (entries 253-256, read only by the older-version paths, hold their older
  // values).
  FpgaAddressMap();

  uint32_t operator[](uint32_t entry) const { return m_entries[entry]; }
  // A register of a channel block: the register entry plus the block's stride entry times channel.
  uint32_t channel_register(uint32_t registerEntry, uint32_t strideEntry, uint32_t channel) const {
    return m_entries[registerEntry] + m_entries[strideEntry] * channel;
  }

  // Below version 0x70300 writes the older value of every entry that has one; otherwise nothing.
  // Writes constants: running it again changes nothing, and a later newer version does not return
  // the map to the current layout.
  void ConfigureFpgaAddr(uint32_t version);

  uint32_t m_entries[kEntries];
};

}  // namespace iosdk
