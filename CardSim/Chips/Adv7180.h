// ADV7180 analog video decoder model at 0x40 or 0x42: byte registers that read back what was
// written, in two maps (register 0x0E = 0x80 selects map 1; 0x0E itself is in both), except status
// register 0x10 of map 0: bit 0 lock and, while 0x86 bit 3 is set, bits 4-6 the standard of the
// measured source (0 for 525 lines, 4 for 625, 7 for any other). The measured source is the board
// input's; once an S-video source is wired, the input select (0x00 bits 0-3: 0-5 composite, 6-8
// S-video, 9 and up component, which no board wires) picks the composite or S-video source.
#pragma once

#include <cstdint>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

class Adv7180 : public I2cRegisterFile {
 public:
  static constexpr uint8_t kAddress = 0x40;

  explicit Adv7180(uint8_t address = kAddress) : I2cRegisterFile(address, 2) {}
  // The composite source (or, with no S-video source wired, the one source on every input).
  void SetSource(const SignalSource* source) { source_ = source; }
  void SetSvideoSource(const SignalSource* source) {
    svideo_ = source;
    svideo_wired_ = true;
  }
  const SignalSource* Source() const { return source_; }
  // The input select names an S-video input.
  bool SvideoSelected() const;
  // The source the decoder measures now; null for none.
  const SignalSource* Measured() const;

 protected:
  int MapAt(uint8_t address) const override;
  uint8_t RegisterRead(int map, uint8_t reg) override;
  void RegisterWritten(int map, uint8_t reg, uint8_t value) override;

 private:
  const SignalSource* source_ = nullptr;
  const SignalSource* svideo_ = nullptr;
  bool svideo_wired_ = false;
};

}  // namespace cardsim
