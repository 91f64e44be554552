// What the ADV7842 and ADV7604 models share. The IO map answers at 0x40; the other maps answer only
// where IO registers place them (the chip's layout names which register places which map). IO
// 0xFF bit 7 resets every register and placement. Registers read back what was written, except
// what the board inputs' sources give:
// - HDMI (while hot plug is high and the chip is not in component or graphics mode, IO 0x01 bits
//   0-3 = 1 or 2), in the chip's HDMI layout (`HdmiMeasurement.h`);
// - analog, from the locked graphics or component source (component first in component mode, IO
//   0x01 bits 0-3 = 1, else graphics first): IO 0x5B bit 5 lock;
//   CP 0x49/0x4A block length floor(229,090,904 / line rate); CP 0x4B/0x4C lines per field;
//   CP 0x4D/0x4E field length floor(28,636,360 / 256 / field rate); CP 0x4F bits 4 and 6 for a
//   graphics source only;
// - what the chip adds (`Measured`).
// The source reads the EDID RAM while repeater 0x77 is not 0 and hot plug is high; hot-plug edges
// are logged on the given clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Chips/HdmiMeasurement.h"
#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

class AdvMultiReceiver : public I2cRegisterFile {
 public:
  enum Map { kIo, kCp, kVdp, kAfe, kRepeater, kHdmi, kEdid, kInfoFrame, kCec, kAvLink, kSdp, kSdpIo, kMaps };
  static constexpr uint8_t kAddress = 0x40;
  using Clock = std::function<int64_t()>;
  struct HotPlugEdge {
    int64_t time;
    bool high;
  };
  // Writes in order: the map's address, register, value, and the time on the clock.
  struct Write {
    uint8_t address, reg, value;
    int64_t time;
  };

  // The board inputs: HDMI, graphics (VGA) and component sources (none: no signal).
  void SetSource(const SignalSource* source) { hdmi_ = source; }
  void SetGraphicsSource(const SignalSource* source) { graphics_ = source; }
  void SetComponentSource(const SignalSource* source) { component_ = source; }
  const SignalSource* Source() const { return hdmi_; }

  virtual bool HotPlugHigh() const = 0;
  // The 256 bytes a source reads now; false when the EDID is not offered.
  bool SourceReadsEdid(std::array<uint8_t, 256>* edid) const;
  const std::vector<HotPlugEdge>& HotPlugEdges() const { return edges_; }
  const std::vector<Write>& Writes() const { return writes_; }
  // Where a map answers now (0: nowhere).
  uint8_t MapAddress(int map) const;

  // The IO register that places each map (0: the chip has no such map; kIo: unused).
  using Placing = std::array<uint8_t, kMaps>;

 protected:
  AdvMultiReceiver(const Placing& placing, const HdmiLayout& layout, Clock clock);

  int MapAt(uint8_t address) const override;
  uint8_t RegisterRead(int map, uint8_t reg) override;
  void RegisterWritten(int map, uint8_t reg, uint8_t value) override;
  // A register the chip measures besides HDMI and analog; false: reads back.
  virtual bool Measured(int /*map*/, uint8_t /*reg*/, uint8_t* /*value*/) const { return false; }
  // Every register and placement to 0.
  void Reset();
  void NoteHotPlug();
  int64_t Now() const { return clock_ ? clock_() : 0; }

 private:
  bool AnalogMeasured(int map, uint8_t reg, uint8_t* value) const;

  Placing placing_;
  HdmiLayout layout_;
  Clock clock_;
  const SignalSource* hdmi_ = nullptr;
  const SignalSource* graphics_ = nullptr;
  const SignalSource* component_ = nullptr;
  std::vector<HotPlugEdge> edges_;
  std::vector<Write> writes_;
  bool hot_plug_ = true;
};

}  // namespace cardsim
