// ADV7181 analog video decoder model at 0x42: byte registers that read back what was written, in
// two maps (register 0x0E = 0x80 selects map 1; 0x0E itself is in both), except the status and
// standard-identification registers of map 0, which read the board input's signal source:
// 0x10 bit 0 lock and bits 4-6 the standard (0 for 525 lines, 4 for 625, 7 for any other), 0x12 =
// 0x80 while locked, and, while 0x86 bit 3 is set, the block length of 8 lines of the
// 28.63636 MHz crystal (0xB1 bits 0-5, 0xB2), lines per field (0xB3 bits 0-2, 0xB4) and the field
// length in 256 crystal cycles (0xCA bits 0-4, 0xCB); 0 while it is clear or unlocked. Writes are
// logged with their time on the given clock. Once S-video or component sources are wired, the
// measured source is the input the chip's front end takes: with manual muxing (0xC4 bit 7) by the
// converters it routes (converter 2, 0xC4 bits 0-3, in use: component; else converter 1, 0xC3
// bits 4-7: S-video; else composite), otherwise by the input select 0x00 bits 0-3 (0-5 composite,
// 6-8 S-video, 9 and up component).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

class Adv7181 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x42;
  using Clock = std::function<int64_t()>;
  struct Write {
    int64_t time;
    int map;
    uint8_t reg, value;
  };
  // Standard-identification results.
  struct Stdi {
    uint32_t bl, lcf, fcl;
  };

  explicit Adv7181(Clock clock = {}, uint8_t address = kAddress);

  // The composite source (or, with no other input wired, the one source on every input).
  void SetSource(const SignalSource* source) { source_ = source; }
  void SetSvideoSource(const SignalSource* source) {
    svideo_ = source;
    fronts_wired_ = true;
  }
  void SetComponentSource(const SignalSource* source) {
    component_ = source;
    fronts_wired_ = true;
  }
  const SignalSource* Source() const { return source_; }
  // The source the chip measures now; null for none.
  const SignalSource* Measured() const;
  // What the identification measures from the source now (zeros when unlocked).
  Stdi Measure() const;
  // Replaces the measurement (a test's poke); nullopt: measure the source again.
  void OverrideStdi(std::optional<Stdi> stdi) { stdi_override_ = stdi; }

  const std::vector<Write>& Writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }

 protected:
  int MapAt(uint8_t address) const override;
  uint8_t RegisterRead(int map, uint8_t reg) override;
  void RegisterWritten(int map, uint8_t reg, uint8_t value) override;

 private:
  bool Locked() const {
    const SignalSource* source = Measured();
    return source && source->Locked();
  }

  Clock clock_;
  const SignalSource* source_ = nullptr;
  const SignalSource* svideo_ = nullptr;
  const SignalSource* component_ = nullptr;
  bool fronts_wired_ = false;
  std::optional<Stdi> stdi_override_;
  std::vector<Write> writes_;
};

}  // namespace cardsim
