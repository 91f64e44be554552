// FPGA register maps of the A7 models: CAioFpga with the model's register self-test, the four
// source-path operations of the single-input models and the start-up control of PlivexDevadeRO.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Families/A7/A7ModelTable.h"

namespace iosdk {

// The register self-test `variant` on `fpga`: 1 when all 10000 passes compared, 0 at the first
// mismatch.
uint32_t RunA7RegisterTest(CA7Fpga& fpga, A7RegisterTest variant);

// Source paths of the single-input models (used by GrabixAIO below FPGA version 0x70300).
class CA7SourcePathFpga : public CAioFpga {
 public:
  using CAioFpga::CAioFpga;
  // Bits 10 and 11 of channel 0's capture control: path 0 sets both, 1 only bit 10, 2 only bit 11.
  void SelectVideoInputPath(uint32_t path);
  // Bits 3 and 4 of channel 0's audio control, as the video path.
  void SelectAudioInputPath(uint32_t path);
  // Bit 0 of 0x504C.
  uint32_t GetInputLockStatus();
  // 1 after ten reads of bit 4 of 0x6044 that all gave 0.
  uint32_t IsInputStable();
};

template <uint32_t Type, class Base = CAioFpga>
class CA7ModelFpga : public Base {
 public:
  CA7ModelFpga(CA7CardDevice* device, CCardLockSet* lockSet) : Base(device, lockSet) {}
  ~CA7ModelFpga() override = default;

  uint32_t TestFpgaRegisters() override {
    const A7ModelRow* row = FindA7Model(Type);
    return RunA7RegisterTest(*this, row ? row->registerTest : A7RegisterTest::kBase);
  }
};

using CGrabixAIOFpga = CA7ModelFpga<0x7000, CA7SourcePathFpga>;
using CGrabixHdmiM2Fpga = CA7ModelFpga<0x7030>;
using CGrabixQuadSDIFpga = CA7ModelFpga<0x7040>;
using CGrabixHdmiQuadFpga = CA7ModelFpga<0x7050>;
using CGrabixMiniFpga = CA7ModelFpga<0x7060, CA7SourcePathFpga>;
using CGrabixSDIFpga = CA7ModelFpga<0x7070, CA7SourcePathFpga>;
using CGrabixHDMIFpga = CA7ModelFpga<0x7080, CA7SourcePathFpga>;
using CGrabixHDMIVGAFpga = CA7ModelFpga<0x7090, CA7SourcePathFpga>;
using CGrabixHDMIAnalogFpga = CA7ModelFpga<0x70A0, CA7SourcePathFpga>;
using CGrabixMiniIIFpga = CA7ModelFpga<0x70B0>;
using CNarvoM2SDIDuoFpga = CA7ModelFpga<0x7220>;
using CNarvoM2HDMISDIFpga = CA7ModelFpga<0x7230>;
using CRT200Fpga = CA7ModelFpga<0x7020>;
using CDedazurUVFpga = CA7ModelFpga<0x7110>;
using CPlivexSDIIIFpga = CA7ModelFpga<0x7130>;

class CPlivexDevadeROFpga : public CAioFpga {
 public:
  using CAioFpga::CAioFpga;
  // Writes 0x7000 to card register 0x1034 through the device I/O.
  virtual uint32_t WriteStartupControl();
};

}  // namespace iosdk
