// Output of the bridge generation's CG card: register 0x4C names the frame buffer the card shows
// (buffer n at n x 0x195000 of card memory), loaded by a rise of control A bit 22; from that rise
// until the next the card shows that buffer once a frame period (at card times that are multiples
// of the period). Each rise is logged with the card time and the number of the frame in the
// buffer, its first 32-bit word. The writer loads the number before it moves the frame in, so the
// word is read when the card leaves the buffer (the next rise) or, for the buffer shown now, when
// the log is taken.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "CardSim/Bus/CardMemory.h"
#include "CardSim/Fpga/RegisterFile.h"

namespace cardsim {

class CgOutput {
 public:
  static constexpr uint32_t kLoadRegister = 0x4C;
  static constexpr uint32_t kStrobeBit = 22;
  static constexpr uint32_t kBufferBytes = 0x195000;

  struct Shown {
    int64_t card_time;  // of the rise, 100-ns units
    uint32_t buffer;
    uint32_t frame;  // the buffer's first word; 0 past the card's memory
  };

  // `lock` guards `memory` (the card's lock); `cardTime` is read under it; `framePeriod` in 100-ns
  // units.
  CgOutput(RegisterFile& regs, CardMemory& memory, std::mutex& lock, std::function<int64_t()> cardTime,
           int64_t framePeriod);

  // A control-register write (index 0-3 of A-D, value before, value written), under the card's lock.
  void ControlWritten(uint32_t control, uint32_t before, uint32_t written);

  // The rises so far, in order.
  std::vector<Shown> Loads();
  // What the output showed, one entry a frame period (the period's start) from the first rise on.
  std::vector<Shown> Frames();
  // Forgets the rises, and with them what was shown.
  void ClearLog();

 private:
  uint32_t FrameIn(uint32_t buffer) const;
  std::vector<Shown> LoadsLocked() const;

  RegisterFile& regs_;
  CardMemory& memory_;
  std::mutex& lock_;
  std::function<int64_t()> card_time_;
  int64_t period_;
  std::vector<Shown> log_;
  // The last entry is the buffer shown now; its frame is read when it is left.
  bool showing_ = false;
};

}  // namespace cardsim
