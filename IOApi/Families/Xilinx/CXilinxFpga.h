// Register map of the Xilinx I/O FPGA generation (card types 0x6000 to 0x6650): one register bank
// per stream direction, reached only through the card's CXilinxCardDevice (window 0x1000-0x7FFF,
// byte-swapped). Root operations that are not replaced keep their root bodies, whose registers lie
// below the window and are refused without touching the card. The per-channel operations take
// their channel argument and ignore it (one channel per bank). CXilinxIoFpga is the base of the
// per-model FPGA classes.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/CXilinxCardDevice.h"
#include "IOApi/Bus/CWindowFpga.h"
#include "IOApi/Families/Xilinx/XilinxFpgaRegisters.h"

namespace iosdk {

class CXilinxFpga : public CWindowFpga {
 public:
  CXilinxFpga(CXilinxCardDevice* device, CCardLockSet* lockSet);
  ~CXilinxFpga() override;

  // ---- root operations with Xilinx behaviour
  uint32_t GetFpgaStatusWord(uint32_t* value) override;
  uint32_t SelectInternalSync() override { return 1; }
  uint32_t SelectSyncFromInput1() override { return 1; }
  uint32_t SetVideoStandardPal(uint32_t) override { return 1; }
  uint32_t SetVideoStandardNtsc(uint32_t) override { return 1; }
  uint32_t SetLinePhase(uint32_t phase) override;
  uint32_t SetFieldPhase(uint32_t phase) override;
  uint32_t WriteOptionRegister30(uint32_t value) override;
  uint32_t SetControlABit3() override;
  uint32_t ClearControlABit3() override;
  uint32_t GetFpgaVersion(uint32_t* version) override;
  uint32_t VideoRelayOn(uint32_t) override { return 1; }
  uint32_t VideoRelayOff(uint32_t) override { return 1; }
  uint32_t LatchIicLines() override { return 1; }
  uint32_t SetIicDataRelease(uint32_t) override { return 1; }
  uint32_t SetIicData(uint32_t) override { return 1; }
  uint32_t GetIicData(uint32_t*) override { return 1; }
  uint32_t SetIicClock(uint32_t) override { return 1; }
  uint32_t ClearControlABit19() override { return 1; }
  uint32_t WriteOptionRegister28(uint32_t) override { return 1; }
  uint32_t GetCardType(uint32_t* type) override;
  uint32_t EnableVideoLoopback() override { return 1; }
  uint32_t DisableVideoLoopback() override { return 1; }
  uint32_t SetVideoSourceRoute(uint32_t, uint32_t) override { return 1; }
  uint32_t SetAudioSourceRoute(uint32_t, uint32_t) override { return 1; }

  uint32_t StopVideoCapture(uint32_t c) override;
  uint32_t StartVideoCapture(uint32_t c) override;
  uint32_t StopAudioCapture(uint32_t c) override;
  uint32_t StartAudioCapture(uint32_t c) override;
  uint32_t FlushAudioPlaybackBuffer(uint32_t c) override;
  uint32_t FlushVideoPlaybackBuffer(uint32_t c) override;
  uint32_t IsAudioCaptureBufferFull(uint32_t c) override;
  uint32_t IsAudioCaptureBufferEmpty(uint32_t c) override;
  uint32_t IsAudioPlaybackBufferFull(uint32_t c) override;
  uint32_t IsAudioPlaybackBufferEmpty(uint32_t c) override;
  uint32_t IsVideoCaptureBufferFull(uint32_t c) override;
  uint32_t IsVideoCaptureBufferEmpty(uint32_t c) override;
  uint32_t IsVideoPlaybackBufferFull(uint32_t c) override;
  using CWindowFpga::IsVideoPlaybackBufferEmpty;
  uint32_t IsVideoPlaybackBufferEmpty(uint32_t c) override;
  uint32_t LockVideoCaptureBuffer(uint32_t c) override;
  uint32_t GetVideoCaptureBufferFlag(uint32_t c) override;
  uint32_t GetVideoCaptureBufferReadNo(uint32_t* n, uint32_t c) override;
  uint32_t GetVideoCaptureBufferWriteNo(uint32_t*, uint32_t) override { return 1; }
  using CWindowFpga::GetVideoCaptureBufferTimeStamp;
  uint32_t GetVideoCaptureBufferTimeStamp(uint32_t index, uint64_t* stamp, uint32_t c) override;
  uint32_t AdvanceVideoCaptureBuffer(uint32_t c) override;
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp, uint32_t c) override;
  uint32_t GetVideoPlaybackBufferReadNo(uint32_t* n, uint32_t c) override;
  uint32_t GetVideoPlaybackBufferWriteNo(uint32_t* n, uint32_t c) override;
  using CWindowFpga::SetVideoPlaybackFrameTimeStamp;
  uint32_t SetVideoPlaybackFrameTimeStamp(uint64_t time, uint32_t c) override;
  uint32_t AdvanceVideoPlaybackBuffer(uint32_t c) override;
  uint32_t LockAudioCaptureBuffer(uint32_t c) override;
  uint32_t GetAudioCaptureBufferFlag(uint32_t c) override;
  uint32_t GetAudioCaptureBufferReadNo(uint32_t* n, uint32_t c) override;
  using CWindowFpga::GetAudioCaptureBufferTimeStamp;
  uint32_t GetAudioCaptureBufferTimeStamp(uint32_t index, uint64_t* stamp, uint32_t c) override;
  uint32_t AdvanceAudioCaptureBuffer(uint32_t c) override;
  uint32_t GetAudioPlaybackBufferReadNo(uint32_t* n, uint32_t c) override;
  uint32_t GetAudioPlaybackBufferWriteNo(uint32_t* n, uint32_t c) override;
  using CWindowFpga::SetAudioPlaybackFrameTimeStamp;
  uint32_t SetAudioPlaybackFrameTimeStamp(uint64_t time, uint32_t c) override;
  uint32_t AdvanceAudioPlaybackBuffer(uint32_t c) override;
  uint32_t IicStart(uint8_t, uint32_t) override { return 1; }
  uint32_t IicWriteByte(uint8_t, uint8_t) override { return 1; }
  uint32_t IicWriteLastByte(uint8_t, uint8_t*) override { return 1; }
  uint32_t IicGetReadByte(uint8_t*) override { return 1; }
  uint32_t IicReadLastByte(uint8_t) override { return 1; }
  uint32_t SelectIicBus1() override { return 1; }
  uint32_t SelectIicBus0() override { return 1; }
  uint32_t WriteControlDBit12(uint32_t) override { return 1; }

  // ---- the Xilinx map's own operations, in interface order
  virtual uint32_t ResetCardLogic(uint32_t ignored);
  virtual uint32_t SetCaptureModeRegister(uint32_t c, uint32_t value);
  virtual uint32_t GetCaptureModeRegister(uint32_t c, uint32_t* value);
  virtual uint32_t SetPlaybackModeRegister(uint32_t c, uint32_t value);
  virtual uint32_t GetPlaybackModeRegister(uint32_t c, uint32_t* value);
  virtual uint32_t GetCaptureChannelState(uint32_t c);
  virtual uint32_t DisableVideoOutput(uint32_t c);
  virtual uint32_t EnableVideoOutput(uint32_t c);
  virtual uint32_t GetAudioCaptureChannelState(uint32_t c);
  virtual uint32_t DisableAudioOutput(uint32_t c);
  virtual uint32_t EnableAudioOutput(uint32_t c);
  virtual uint32_t GetVideoPlaybackBufferCount(uint32_t* count, uint32_t c);
  virtual uint32_t GetAudioPlaybackBufferCount(uint32_t* count, uint32_t c);
  // Write and read-back test of the scratch register 0x6048, which it restores; 0 after a
  // mismatch.
  virtual uint32_t TestFpgaRegisters();
  virtual uint32_t LatchCardTime(uint32_t ignored);
  virtual uint32_t SelectAddressWindow(uint32_t window);
  virtual uint32_t SetLoopBackMode(uint8_t flag);
  virtual uint32_t GetLoopBackMode(uint8_t* flag);
  virtual uint32_t WriteFpgaRegister(uint32_t reg, uint32_t* value);
  virtual uint32_t ReadFpgaRegister(uint32_t reg, uint32_t* value);
  // The locked SDI input's video mode (IoVideoMode); 0 when no input is locked or the status names
  // no mode.
  virtual uint32_t GetSDIInputVideoMode(uint32_t* mode);

  // ---- non-virtual
  uint32_t try_GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp);
  // The card time is answered by the board support; nothing here.
  uint32_t GetCardTime(uint64_t* /*time*/) { return 1; }
  uint32_t IgnoreValue(uint32_t /*value*/) { return 1; }
  uint32_t GetZero(uint32_t* value) {
    *value = 0;
    return 1;
  }

  volatile ULONG* m_pRegisterBase = nullptr;
  CString m_strName;
  uint32_t m_uiXilinxNoHardware = 0;
  CXilinxCardDevice* m_pXilinxDevice;
  int64_t m_llTimeOrigin = 0;
  CCriticalSection m_csStamp;
  int64_t m_llLastFrameBegin = 0;
  int64_t m_llLastCardOffset = 0;

 protected:
  bool split_control() const { return m_uiFpgaVersion >= xilinx_regs::kSplitControlVersion; }
  // The register of a bank bit: the control register below the split version, else `split`.
  uint32_t gated(uint32_t control, uint32_t split) const { return split_control() ? split : control; }
  uint32_t status_bit(uint32_t reg, uint32_t bit);
  uint32_t status_number(uint32_t reg, uint32_t shift, uint32_t* number);
  uint32_t pulse_bit(uint32_t reg, uint32_t bit);
  uint32_t bank_stamp(const xilinx_regs::Bank& bank, uint32_t index, uint64_t* stamp);
  uint32_t write_time(const xilinx_regs::Bank& bank, int64_t time);
  uint32_t playback_count(const xilinx_regs::Bank& bank, uint32_t* count);
  // The SDI status word of `reg` (lock bit 7, format 8-11, rate 12-15, progressive 16) as a video
  // mode; 0, the mode untouched, when unlocked or when the word names no mode.
  uint32_t decode_sdi_status(uint32_t reg, uint32_t* mode);
};

class CXilinxIoFpga : public CXilinxFpga {
 public:
  CXilinxIoFpga(CXilinxCardDevice* device, CCardLockSet* lockSet) : CXilinxFpga(device, lockSet) {}
  uint32_t GetControlRegisterAddresses(uint32_t subsystemVendorId, uint32_t subsystemId, uint32_t* a, uint32_t* b,
                                       uint32_t* c, uint32_t* d) override {
    return swapped_control_register_addresses(subsystemVendorId, subsystemId, a, b, c, d);
  }
  uint32_t SelectInternalSync() override { return 1; }
  uint32_t SelectSyncFromInput0() override { return 1; }
  uint32_t SelectSyncFromInput1() override { return 1; }
};

}  // namespace iosdk
