// ADV7611 HDMI receiver model. The IO map answers at 0x98 (0x9A with the odd strap); the other
// maps answer only where IO registers 0xF4-0xFD place them. Writing IO 0xFF bit 7 resets every
// register. Registers read back what was written, except the receiver's measurements of the
// source: HDMI 0x04 (lock while hot plug is high), 0x05, 0x07-0x0C, 0x1E-0x29 (half-lines), 0x52
// (MHz fraction x 128), 0x53 and CP 0xB1/0xB2 (block length of 8 lines of the 28.63636 MHz
// crystal). The source reads the EDID RAM only while KSV 0x74 bit 0 is set and hot plug is high;
// hot-plug edges are logged on the given clock. The measurements read the signal source of the
// board input the receiver sits on (none: no signal). A write of IO 0x44 (the interrupt mask, the
// last step of clearing the interrupt) calls the interrupt-clear listener.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

class Adv7611 : public I2cRegisterFile {
 public:
  enum Map { kIo, kCp, kHdmi, kKsv, kEdid, kCec, kInfoFrame, kDpll, kMaps };
  using Clock = std::function<int64_t()>;
  struct HotPlugEdge {
    int64_t time;
    bool high;
  };

  explicit Adv7611(bool oddStrap = false, Clock clock = {});

  void SetSource(const SignalSource* source) { source_ = source; }
  void OnInterruptClear(std::function<void()> listener) { interrupt_clear_ = std::move(listener); }
  const SignalSource* Source() const { return source_; }
  bool HotPlugHigh() const;
  // The 256 bytes a source reads now; false when the EDID is not offered.
  bool SourceReadsEdid(std::array<uint8_t, 256>* edid) const;
  const std::vector<HotPlugEdge>& HotPlugEdges() const { return edges_; }

  uint8_t IoAddress() const { return io_address_; }
  // Writes per map address, in order (address, register, value).
  struct Write {
    uint8_t address, reg, value;
  };
  const std::vector<Write>& Writes() const { return writes_; }

 protected:
  int MapAt(uint8_t address) const override;
  uint8_t RegisterRead(int map, uint8_t reg) override;
  void RegisterWritten(int map, uint8_t reg, uint8_t value) override;

 private:
  uint8_t Measured(int map, uint8_t reg, bool* known) const;
  uint8_t MapAddress(int map) const;
  void NoteHotPlug();

  uint8_t io_address_;
  Clock clock_;
  const SignalSource* source_ = nullptr;
  std::vector<HotPlugEdge> edges_;
  std::vector<Write> writes_;
  bool hot_plug_ = true;
  std::function<void()> interrupt_clear_;
};

}  // namespace cardsim
