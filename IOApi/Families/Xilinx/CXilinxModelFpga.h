// FPGA register maps of the Xilinx I/O models: CXilinxIoFpga with the board's bits wired as the
// model's row says (sync source, relays, input routes, time-stamp latch, address window, loopback)
// and the operations the model's board support calls directly. Every bit write is its own
// read-modify-write; two-bit fields are written lower bit first.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/CXilinxFpga.h"
#include "IOApi/Families/Xilinx/XilinxModelTable.h"

namespace iosdk {

class CXilinxModelFpga : public CXilinxIoFpga {
 public:
  static constexpr uint32_t kStartupControl = 0x1034;
  static constexpr uint32_t kStartupValue = 0x7000;
  static constexpr uint32_t kHdmiStatusReads = 10;

  CXilinxModelFpga(CXilinxCardDevice* device, CCardLockSet* lockSet, const XilinxModelRow& row)
      : CXilinxIoFpga(device, lockSet), m_row(row) {}
  ~CXilinxModelFpga() override = default;

  const XilinxModelRow& Row() const { return m_row; }

  uint32_t SelectInternalSync() override;
  uint32_t SelectSyncFromInput0() override { return 1; }
  uint32_t SelectSyncFromInput1() override;
  uint32_t SelectSyncFromInput2() override { return 1; }
  uint32_t VideoRelayOn(uint32_t channel) override { return video_relay(channel, 1); }
  uint32_t VideoRelayOff(uint32_t channel) override { return video_relay(channel, 0); }
  uint32_t AudioRelayOn(uint32_t channel) override { return audio_relay(channel, 1); }
  uint32_t AudioRelayOff(uint32_t channel) override { return audio_relay(channel, 0); }
  uint32_t EnableVideoLoopback() override;
  uint32_t DisableVideoLoopback() override;
  uint32_t SetVideoSourceRoute(uint32_t channel, uint32_t decoder) override;
  uint32_t SetAudioSourceRoute(uint32_t channel, uint32_t component) override;
  uint32_t RouteOption55(uint32_t code) override;
  // The time-stamp latch: 0x6050 := 0 then 4 from the row's gate on, else 0x6004 bit 2 := 0 then 1.
  uint32_t LatchCardTime(uint32_t ignored) override;
  uint32_t SelectAddressWindow(uint32_t window) override;

  // ---- the models' added operations
  virtual uint32_t SelectAudioRouteA() { return audio_route(0); }
  virtual uint32_t SelectAudioRouteB() { return audio_route(1); }
  virtual uint32_t SelectAudioRouteC() { return audio_route(2); }
  virtual uint32_t ReservedModelOperation(uint32_t /*value*/) { return 0; }
  // 0x7000 into 0x1034 through the device I/O; its result.
  virtual uint32_t WriteStartupControl();
  virtual uint32_t GetSdiLockBit(uint32_t* locked);
  // 0x6044 bit 4.
  virtual uint32_t GetHdmiLockBit(uint32_t* locked);
  // 1 when ten reads of 0x6044 bit 5, without a pause, all found it clear; 0 at the first read
  // that fails or finds it set.
  virtual uint32_t WaitHdmiStatusClear();
  // Bits 7-8 of 0x6008 through the device I/O.
  virtual uint32_t GetChannelIndexField(uint32_t* index);

 private:
  uint32_t video_relay(uint32_t channel, uint32_t value);
  uint32_t audio_relay(uint32_t channel, uint32_t value);
  uint32_t audio_route(uint32_t route);
  // Bit `low` := field bit 0, then bit `low + 1` := field bit 1.
  void write_pair(uint32_t reg, uint32_t low, uint32_t field);

  const XilinxModelRow& m_row;
};

template <uint32_t Type>
class CXilinxModelFpgaOf : public CXilinxModelFpga {
 public:
  CXilinxModelFpgaOf(CXilinxCardDevice* device, CCardLockSet* lockSet)
      : CXilinxModelFpga(device, lockSet, XilinxModel<Type>()) {}
};

using CPx6000ioFpga = CXilinxModelFpgaOf<0x6000>;
using CPx6100ioFpga = CXilinxModelFpgaOf<0x6100>;
using CPx6200ioFpga = CXilinxModelFpgaOf<0x6200>;
using CPx6300ioFpga = CXilinxModelFpgaOf<0x6300>;
using CPx6400ioFpga = CXilinxModelFpgaOf<0x6400>;
using CPx6500ioFpga = CXilinxModelFpgaOf<0x6500>;
using CPx6600ioFpga = CXilinxModelFpgaOf<0x6600>;

// The two CG models' maps (CPx6050CgFpga, CPx6650CgFpga) are in CXilinxCgFpga.h.

}  // namespace iosdk
