// The A7 FPGA's per-channel receiver block (0x6200 + 0x80 x c): status 0x6204 gives, from the
// signal source of the board input it reads, lock (bit 0), interlace (bit 4), the format code
// (bits 8-15: 0 1080 lines, 1 720 lines, 8 525 lines, 9 625 lines, 3 other) and the SMPTE ST 352
// picture-rate code (bits 16-23); bit 1 (stable) is set while the input is locked and less than a
// second has passed since its last lock or mode change. Writes of control 0x6208 are recorded and reach
// the chip whose lines it drives.
// Faults: the stable bit held at 1; the n-th read of a channel's status has its stable bit cleared.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "CardSim/Fpga/RegisterFile.h"
#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

class A7DecoderBlock {
 public:
  static constexpr uint32_t kChannels = 4;
  static constexpr uint32_t kStatus = 0x6204;
  static constexpr uint32_t kControl = 0x6208;
  static constexpr uint32_t kStride = 0x80;
  static constexpr int64_t kStableTime = 10000000;  // 1 s in 100-ns units
  // Time in 100-ns units, on the clock the sources stamp their changes with.
  using Clock = std::function<int64_t()>;

  A7DecoderBlock(RegisterFile& regs, Clock clock);

  // The source the channel's status reads; null: no input.
  void SetSource(uint32_t channel, const SignalSource* source) { source_[channel % kChannels] = source; }
  const SignalSource* Source(uint32_t channel) const { return source_[channel % kChannels]; }
  // Holds the channel's stable bit at 1 while its input is locked.
  void HoldStable(uint32_t channel, bool on) { hold_stable_[channel % kChannels] = on; }
  // Clears the stable bit of the n-th status read of the channel from now (1-based; 0: off).
  void SetStableReadFault(uint32_t channel, uint32_t n) {
    fault_read_[channel % kChannels] = n;
    reads_[channel % kChannels] = 0;
  }
  const std::vector<uint32_t>& ControlWrites(uint32_t channel) const { return control_writes_[channel % kChannels]; }
  // The chip whose lines the block's control register drives (called with each written value).
  void OnControl(uint32_t channel, std::function<void(uint32_t)> lines) { lines_[channel % kChannels] = std::move(lines); }
  // The status of a locked source without the stable bit; 0 for an unlocked one.
  static uint32_t StatusOf(const SignalSource& s);
  uint32_t Status(uint32_t channel) const;

 private:
  RegisterFile& regs_;
  Clock clock_;
  const SignalSource* source_[kChannels] = {};
  bool hold_stable_[kChannels] = {};
  uint32_t fault_read_[kChannels] = {};
  uint32_t reads_[kChannels] = {};
  std::vector<uint32_t> control_writes_[kChannels];
  std::function<void(uint32_t)> lines_[kChannels];
};

}  // namespace cardsim
