// The A7 FPGA's per-channel decoder block (0x6200 + 0x80 x c): status 0x6204 gives lock (bit 0),
// stable (bit 1), interlace (bit 4), the format code (bits 8-15: 0 1080 lines, 1 720 lines, 8 525
// lines, 9 625 lines, 3 other) and the SMPTE ST 352 picture-rate code (bits 16-23) of the
// channel's source; writes of control 0x6208 are recorded. Fault: the n-th read of a channel's
// status has its stable bit cleared.
#pragma once

#include <cstdint>
#include <vector>

#include "CardSim/Chips/VideoSignal.h"
#include "CardSim/Fpga/RegisterFile.h"

namespace cardsim {

class A7DecoderBlock {
 public:
  static constexpr uint32_t kChannels = 4;
  static constexpr uint32_t kStatus = 0x6204;
  static constexpr uint32_t kControl = 0x6208;
  static constexpr uint32_t kStride = 0x80;

  explicit A7DecoderBlock(RegisterFile& regs);

  // The record the channel's status reads; null: no source.
  void SetSource(uint32_t channel, const VideoSignal* source) { source_[channel] = source; }
  // Clears the stable bit of the n-th status read of the channel from now (1-based; 0: off).
  void SetStableReadFault(uint32_t channel, uint32_t n) {
    fault_read_[channel] = n;
    reads_[channel] = 0;
  }
  const std::vector<uint32_t>& ControlWrites(uint32_t channel) const { return control_writes_[channel]; }
  static uint32_t StatusOf(const VideoSignal& s);

 private:
  RegisterFile& regs_;
  const VideoSignal* source_[kChannels] = {};
  uint32_t fault_read_[kChannels] = {};
  uint32_t reads_[kChannels] = {};
  std::vector<uint32_t> control_writes_[kChannels];
};

}  // namespace cardsim
