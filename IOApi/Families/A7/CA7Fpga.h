// Register map of the A7 FPGA generation: the root interface re-targeted to the A7 register space
// through the card's address map, which is read at every call, plus the A7's own operations
// (channel memory layout, rings, DMA engines, time stamps, routing, scan mode, picture
// adjustment, sync and output control). CAioFpga is the base of the per-model A7 FPGA classes.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7CardDevice.h"
#include "IOApi/Bus/CWindowFpga.h"
#include "IOApi/Families/A7/FpgaAddressMap.h"

namespace iosdk {

// Turns channel-level requests into single register accesses. The public operations name
// address-map entries, reg() and entry() resolve them to register numbers or bit positions, and
// small protected helpers for ring numbers, pulses, address tables, time stamps and DMA do the
// access. Video and audio rings follow the same steps in both directions: buffer addresses, ring
// size, load bit and enable bit prepare a ring, then status, advance and DMA calls move buffers
// through it. The playback begin-time read keeps state between calls under m_csTimeStamp. CAioFpga
// changes only how control register addresses are reported.
class CA7Fpga : public CWindowFpga {
 public:
  CA7Fpga(CA7CardDevice* device, CCardLockSet* lockSet);
  ~CA7Fpga() override;

  // ---- root operations with A7 behaviour
  uint32_t GetFpgaStatusWord(uint32_t* value) override;
  uint32_t SelectInternalSync() override;
  uint32_t SelectSyncFromInput1() override;
  // This and the other inline overrides below touch no register and return 1, the same value the
  // working operations give on success, so a caller using the root interface needs no special
  // case.
  uint32_t SetLinePhase(uint32_t /*phase*/) override { return 1; }
  uint32_t SetFieldPhase(uint32_t /*phase*/) override { return 1; }
  uint32_t WriteOptionRegister30(uint32_t /*value*/) override { return 1; }
  uint32_t SetControlABit3() override { return 1; }
  uint32_t ClearControlABit3() override { return 1; }
  uint32_t GetFpgaVersion(uint32_t* version) override;
  uint32_t VideoRelayOn(uint32_t channel) override;
  uint32_t VideoRelayOff(uint32_t channel) override;
  uint32_t GetCardType(uint32_t* type) override;
  uint32_t EnableVideoLoopback() override;
  uint32_t DisableVideoLoopback() override;

  // In the older register layout one enable bit is used and c is ignored; otherwise the bit lies
  // in the channel's own control block. Start, lock, release and advance of capture make the same
  // choice, while playback has a single layout.
  uint32_t StopVideoCapture(uint32_t c) override;
  uint32_t StartVideoCapture(uint32_t c) override;
  uint32_t StopAudioCapture(uint32_t c) override;
  uint32_t StartAudioCapture(uint32_t c) override;
  uint32_t FlushAudioPlaybackBuffer(uint32_t c) override;
  uint32_t FlushVideoPlaybackBuffer(uint32_t c) override;
  // The Full and Empty queries return the status bit itself, so 0 means that the bit reads as
  // clear, not that the call failed.
  uint32_t IsAudioCaptureBufferFull(uint32_t c) override;
  uint32_t IsAudioCaptureBufferEmpty(uint32_t c) override;
  uint32_t IsAudioPlaybackBufferFull(uint32_t c) override;
  uint32_t IsAudioPlaybackBufferEmpty(uint32_t c) override;
  uint32_t IsVideoCaptureBufferFull(uint32_t c) override;
  uint32_t IsVideoCaptureBufferEmpty(uint32_t c) override;
  uint32_t IsVideoPlaybackBufferFull(uint32_t c) override;
  using CWindowFpga::IsVideoPlaybackBufferEmpty;
  // The using declaration above keeps the base overloads of this name visible; without it this
  // override would hide them from callers that hold a CA7Fpga.
  uint32_t IsVideoPlaybackBufferEmpty(uint32_t c) override;
  uint32_t LockVideoCaptureBuffer(uint32_t c) override;
  uint32_t GetVideoCaptureBufferFlag(uint32_t c) override;
  uint32_t GetVideoCaptureBufferReadNo(uint32_t* n, uint32_t c) override;
  uint32_t GetVideoCaptureBufferWriteNo(uint32_t* n, uint32_t c) override;
  using CWindowFpga::GetVideoCaptureBufferTimeStamp;
  // n must be below kRingBuffers; a larger number returns 0 and leaves *time untouched.
  uint32_t GetVideoCaptureBufferTimeStamp(uint32_t n, uint64_t* time, uint32_t c) override;
  uint32_t AdvanceVideoCaptureBuffer(uint32_t c) override;
  // *time is written even when the result is 0, which happens when none of the attempts passed the
  // clock drift check.
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint64_t* time, uint32_t c) override;
  uint32_t GetVideoPlaybackBufferReadNo(uint32_t* n, uint32_t c) override;
  uint32_t GetVideoPlaybackBufferWriteNo(uint32_t* n, uint32_t c) override;
  using CWindowFpga::SetVideoPlaybackFrameTimeStamp;
  // The value is divided by kTimeScale on its way to the card, the reverse of what the capture
  // stamps go through, so pass a time in the unit those return.
  uint32_t SetVideoPlaybackFrameTimeStamp(uint64_t time, uint32_t c) override;
  uint32_t AdvanceVideoPlaybackBuffer(uint32_t c) override;
  uint32_t LockAudioCaptureBuffer(uint32_t c) override;
  uint32_t GetAudioCaptureBufferFlag(uint32_t c) override;
  uint32_t GetAudioCaptureBufferReadNo(uint32_t* n, uint32_t c) override;
  using CWindowFpga::GetAudioCaptureBufferTimeStamp;
  uint32_t GetAudioCaptureBufferTimeStamp(uint32_t n, uint64_t* time, uint32_t c) override;
  uint32_t AdvanceAudioCaptureBuffer(uint32_t c) override;
  uint32_t GetAudioPlaybackBufferReadNo(uint32_t* n, uint32_t c) override;
  uint32_t GetAudioPlaybackBufferWriteNo(uint32_t* n, uint32_t c) override;
  using CWindowFpga::SetAudioPlaybackFrameTimeStamp;
  uint32_t SetAudioPlaybackFrameTimeStamp(uint64_t time, uint32_t c) override;
  uint32_t AdvanceAudioPlaybackBuffer(uint32_t c) override;

  // The enable, request, advance, flush, load and DMA start bits are all written through this
  // virtual, so a change in it reaches every one of them.
  uint32_t SetRegisterBit(uint32_t reg, uint32_t bit, uint32_t value) override;

  // ---- the A7's own operations, in interface order
  virtual uint32_t GetChannelMemoryLayout(ChannelCardMemoryLayout* record, uint32_t index);
  virtual uint32_t GetPcieLinkInfo(float* speed, uint32_t* width);
  virtual uint32_t IsVideoCaptureEnabled(uint32_t c);
  virtual uint32_t IsAudioCaptureEnabled(uint32_t c);
  virtual uint32_t GetAudioCaptureBufferWriteNo(uint32_t* n, uint32_t c);
  virtual uint32_t DisableVideoPlaybackChannel(uint32_t c);
  virtual uint32_t EnableVideoPlaybackChannel(uint32_t c);
  virtual uint32_t DisableAudioPlaybackChannel(uint32_t c);
  virtual uint32_t EnableAudioPlaybackChannel(uint32_t c);
  virtual uint32_t ReleaseVideoCaptureBuffer(uint32_t c);
  // Counts against a ring of kRingBuffers whatever size was set for the channel;
  // CountFilledVideoPlaybackBuffers takes the size as an argument instead.
  virtual uint32_t GetVideoPlaybackFilledCount(uint32_t* count, uint32_t c);
  virtual uint32_t ReleaseAudioCaptureBuffer(uint32_t c);
  virtual uint32_t GetAudioPlaybackFilledCount(uint32_t* count, uint32_t c);
  virtual uint32_t TestFpgaRegisters();
  virtual uint32_t LatchPlaybackTime();
  virtual uint32_t SetCaptureModeBit(uint32_t c, uint32_t value);
  virtual uint32_t GetCaptureModeBit(uint32_t c, uint32_t* value);
  virtual uint32_t SetPlaybackModeBit(uint32_t c, uint32_t value);
  virtual uint32_t GetPlaybackModeBit(uint32_t c, uint32_t* value);
  virtual uint32_t SetSyncSelect(uint32_t mode);
  virtual uint32_t SetChannelScanMode(uint32_t c, uint32_t value);
  virtual uint32_t SelectChannelInput(uint32_t c, uint32_t value);
  virtual uint32_t SetChannelInputRoute(uint32_t c, uint32_t value);
  virtual uint32_t SelectAudioInput(uint32_t c, uint32_t value);
  virtual uint32_t SetAudioInputRoute(uint32_t c, uint32_t value);
  // Buffer n of the ring gets base + n * stride, for all kRingBuffers entries, even if a smaller
  // ring size is programmed.
  virtual uint32_t SetVideoCaptureBufferAddresses(uint32_t base, uint32_t stride, uint32_t c);
  virtual uint32_t SetAudioCaptureBufferAddresses(uint32_t base, uint32_t stride, uint32_t c);
  virtual uint32_t SetVideoPlaybackBufferAddresses(uint32_t base, uint32_t stride, uint32_t c);
  virtual uint32_t SetAudioPlaybackBufferAddresses(uint32_t base, uint32_t stride, uint32_t c);
  virtual uint32_t SetVideoCaptureRingSize(uint32_t size, uint32_t c);
  virtual uint32_t SetAudioCaptureRingSize(uint32_t size, uint32_t c);
  virtual uint32_t SetVideoPlaybackRingSize(uint32_t size, uint32_t c);
  virtual uint32_t SetAudioPlaybackRingSize(uint32_t size, uint32_t c);
  virtual uint32_t LoadVideoCaptureRing(uint32_t c);
  virtual uint32_t LoadAudioCaptureRing(uint32_t c);
  virtual uint32_t LoadVideoPlaybackRing(uint32_t c);
  virtual uint32_t LoadAudioPlaybackRing(uint32_t c);
  virtual uint32_t IsWriteDmaIdle(uint32_t engine);
  virtual uint32_t IsReadDmaIdle(uint32_t engine);
  // dma and driver both run from 0 to kDmaEngines - 1, here and in StartDMARead, which moves to
  // the upper half of the engines and buffers by itself. Returns 0 when an index is out of range,
  // the device or the driver's buffer is absent, or a register write fails.
  virtual uint32_t StartDMAWrite(uint32_t dma, uint32_t driver, uint32_t offset, uint32_t cardAddress,
                                 uint32_t length);
  virtual uint32_t StartDMARead(uint32_t dma, uint32_t driver, uint32_t offset, uint32_t cardAddress,
                                uint32_t length);
  virtual uint32_t SetBrightness(uint32_t value, uint32_t c);
  virtual uint32_t SetContrast(uint32_t value, uint32_t c);
  virtual uint32_t SetHue(uint32_t value, uint32_t c);
  virtual uint32_t SetSaturation(uint32_t value, uint32_t c);
  virtual uint32_t SetHueSinCos(uint32_t value, uint32_t c);
  virtual uint32_t UpdatePictureAdjustEnable(uint32_t c);
  virtual uint32_t GetBrightness(uint32_t* value);
  virtual uint32_t GetContrast(uint32_t* value);
  virtual uint32_t GetHue(uint32_t* value);
  virtual uint32_t GetSaturation(uint32_t* value);
  virtual uint32_t SetFrameDropBit(uint32_t value, uint32_t c);
  virtual uint32_t IsGlobalStatusBit4Set();
  virtual uint32_t GetLineWindow(uint32_t* record);
  virtual uint32_t SetLineWindow(uint32_t* record);
  // The answer goes to *ready; the return value is 1 in every case and says nothing about the
  // frame.
  virtual uint32_t IsVideoFrameReady(uint32_t c, uint32_t* ready);
  virtual uint32_t IsGlobalControlBit19Set();
  virtual uint32_t GetOutputSyncState(uint32_t* state);
  virtual uint32_t PulseOutputSyncReset();
  virtual uint32_t GetOutputSyncFlags(uint32_t* a, uint32_t* b);
  virtual uint32_t SetOutputTimingWord(uint32_t* record);

  // ---- non-virtual members
  uint32_t SetOutputSyncPhase(uint32_t line, uint32_t field, uint32_t kind);
  uint32_t SetOutputSyncType(uint32_t value);
  uint32_t SetOptionRegisterBit31(uint32_t value);
  uint32_t SetOptionRegisterBit0(uint32_t value, uint32_t selector);
  uint32_t WriteChannelBlock(uint32_t c, const uint32_t* words);
  static uint32_t ToFixedPoint(float x, uint32_t maxInteger, uint32_t fractionBits);
  // The cosine/sine word of the hue table for `value` below 256.
  static uint32_t HueSinCosWord(uint32_t value);
  // A single attempt that takes no lock itself. It changes m_llLastPlaybackStamp and
  // m_llCardSystemOffset, so the caller must hold m_csTimeStamp, as
  // GetVideoPlaybackFrameBeginTimeStamp does.
  uint32_t try_GetVideoPlaybackFrameBeginTimeStamp(uint64_t* time, uint32_t c);
  // ringSize must match the size programmed for the ring, because it serves both as the count of a
  // full ring and as the wrap-around term.
  uint32_t CountFilledVideoCaptureBuffers(uint32_t c, uint32_t ringSize, uint32_t* count);
  uint32_t CountFilledAudioCaptureBuffers(uint32_t c, uint32_t ringSize, uint32_t* count);
  uint32_t CountFilledVideoPlaybackBuffers(uint32_t c, uint32_t ringSize, uint32_t* count);
  uint32_t CountFilledAudioPlaybackBuffers(uint32_t c, uint32_t ringSize, uint32_t* count);
  // The resolved register number is handed back along with its value. The definition calls this
  // parameter regNumber, since a parameter named reg would hide the member function reg() that it
  // has to call.
  uint32_t ReadVideoCaptureStatus(uint32_t* value, uint32_t* reg, uint32_t c);
  uint32_t ReadAudioCaptureStatus(uint32_t* value, uint32_t* reg, uint32_t c);

  FpgaAddressMap m_FpgaAddressMap;
  uint32_t m_uiSimulation = 0;
  // May be null: GetChannelMemoryLayout then leaves its record alone and start_dma refuses to run.
  // It supplies the channel layouts and the start addresses of the DMA buffers.
  CA7CardDevice* m_pA7Device;
  uint32_t m_uiFpgaVersionTop = 0;
  // Held over all attempts of one begin-time read, so that two threads cannot mix their updates of
  // the two fields below.
  CCriticalSection m_csTimeStamp;
  // Zero means that no stamp has been taken yet; the first one then counts as its own predecessor
  // and gives a step of 0.
  int64_t m_llLastPlaybackStamp = 0;
  // Card time minus system tick count, in milliseconds. Zero means not yet measured, and the value
  // is replaced when the drift check fails.
  int64_t m_llCardSystemOffset = 0;

 protected:
  // A register of a channel block: register entry + stride entry × channel.
  uint32_t reg(uint32_t entry, uint32_t strideEntry, uint32_t c) const {
    return m_FpgaAddressMap.channel_register(entry, strideEntry, c);
  }
  // Serves for register numbers as well as bit positions, so the caller must know which kind entry
  // e holds.
  uint32_t entry(uint32_t e) const { return m_FpgaAddressMap[e]; }
  bool per_channel_layout() const;
  uint32_t bit_of(uint32_t reg, uint32_t bit);
  uint32_t ring_number(uint32_t statusReg, uint32_t shift, uint32_t* n);
  // Plain arithmetic on values already read; the overload below collects them from a ring first.
  static uint32_t count_filled(uint32_t full, uint32_t empty, uint32_t r, uint32_t w, uint32_t ringSize,
                               uint32_t* count);
  struct RingOperations;
  // The filled count of a ring of `ringSize` buffers: full, empty, else write minus read number.
  uint32_t count_filled(const RingOperations& ring, uint32_t c, uint32_t ringSize, uint32_t* count);
  uint32_t ring_of_8(uint32_t statusReg, uint32_t* count);
  uint32_t pulse(uint32_t reg, uint32_t bit);
  uint32_t set_then_clear(uint32_t reg, uint32_t bit);
  uint32_t buffer_addresses(uint32_t firstEntry, uint32_t strideEntry, uint32_t base, uint32_t stride, uint32_t c);
  uint32_t ring_size(uint32_t controlEntry, uint32_t strideEntry, uint32_t shiftEntry, uint32_t size, uint32_t c);
  uint32_t load_ring(uint32_t controlEntry, uint32_t strideEntry, uint32_t bitEntry, uint32_t c);
  uint32_t capture_stamp(uint32_t lowEntry, uint32_t highEntry, uint32_t strideEntry, uint32_t n, uint64_t* time,
                         uint32_t c);
  uint32_t playback_time(uint32_t lowEntry, uint32_t highEntry, uint32_t strideEntry, uint64_t time, uint32_t c);
  uint32_t dma_idle(uint32_t statusEntry, uint32_t engine);
  uint32_t start_dma(const char* name, uint32_t engine, uint32_t driver, uint32_t offset, uint32_t cardAddress,
                     uint32_t length);
  uint32_t set_picture_half(uint32_t entry, bool high, uint32_t half, uint32_t c);
  uint32_t read_picture_half(uint32_t reg, bool high);
};

// Base of the per-model A7 FPGA classes.
class CAioFpga : public CA7Fpga {
 public:
  CAioFpga(CA7CardDevice* device, CCardLockSet* lockSet) : CA7Fpga(device, lockSet) {}
  // Classes derived from this one inherit the swapped order unless they override it again.
  uint32_t GetControlRegisterAddresses(uint32_t subsystemVendorId, uint32_t subsystemId, uint32_t* a, uint32_t* b,
                                       uint32_t* c, uint32_t* d) override {
    return swapped_control_register_addresses(subsystemVendorId, subsystemId, a, b, c, d);
  }
};

}  // namespace iosdk
