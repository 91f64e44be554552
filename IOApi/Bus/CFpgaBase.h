// The FPGA register-map interface of every card generation. The root class carries the register
// layout of the PCI-bridge generation (four control registers, per-channel queue and time-stamp
// registers, the register-0x60 I2C master); the other generations override single operations.
// Only the register primitives at the end touch hardware, and every other body calls them
// virtually. Results are 1 for success and 0 for failure unless an operation answers a truth value.
// The order of the virtual operations is part of the interface.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardDeviceBase.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Bus/FpgaRootRegisters.h"

namespace iosdk {

// A per-channel operation: the dispatcher (channel last; 1 goes to the channel-1 body, any other
// value to the channel-0 body) and the two bodies.
#define PV_FPGA_FAMILY(Name)                                                           \
  virtual uint32_t Name(uint32_t channel) { return channel == 1 ? Name##Ch1() : Name##Ch0(); } \
  virtual uint32_t Name##Ch0();                                                        \
  virtual uint32_t Name##Ch1();
// As the family above, with one argument ahead of the channel that is handed to the chosen body
// unchanged. Each use declares three virtual functions, so adding or moving a use shifts the slots
// of those after it.
#define PV_FPGA_FAMILY_ARG(Name, T)                                                    \
  virtual uint32_t Name(T a, uint32_t channel) { return channel == 1 ? Name##Ch1(a) : Name##Ch0(a); } \
  virtual uint32_t Name##Ch0(T a);                                                     \
  virtual uint32_t Name##Ch1(T a);
// Holds borrowed pointers to the card device and its lock set, plus the control-register addresses
// in force. A channel operation runs from its dispatcher to the channel body, and from there
// through the protected helpers to the register primitives. The steps are virtual down to the
// primitives, so a derived class can replace a dispatcher, one body or a primitive and the rest
// follows it.
class CFpgaBase : public PoolObject {
 public:
  // Either pointer may be null: without a lock set there is no FPGA mutex, and without a device
  // accesses need the mapped window. Both must outlive this object, which does not free them.
  CFpgaBase(CCardDeviceBase* device, CCardLockSet* lockSet);
  virtual ~CFpgaBase();
  CFpgaBase(const CFpgaBase&) = delete;
  CFpgaBase& operator=(const CFpgaBase&) = delete;

  // Only reports the root defaults, whatever the subsystem ids; nothing changes until
  // SetControlRegisterAddresses is called with a set of addresses.
  virtual uint32_t GetControlRegisterAddresses(uint32_t subsystemVendorId, uint32_t subsystemId, uint32_t* a,
                                               uint32_t* b, uint32_t* c, uint32_t* d);
  // Later control-bit operations use the new addresses at once, so this belongs before the first
  // of them on a card whose layout differs from the default.
  virtual uint32_t SetControlRegisterAddresses(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
  // Keeps its place in the virtual order; does nothing and answers 1.
  virtual uint32_t ReservedA() { return 1; }
  virtual uint32_t ReservedB() { return 1; }
  virtual uint32_t GetFpgaStatusWord(uint32_t* value);
  virtual uint32_t SelectInternalSync();
  virtual uint32_t SelectSyncFromInput0();
  // The root class does nothing for inputs 1 to 3 and still answers 1, so a 1 does not prove that
  // the sync source changed.
  virtual uint32_t SelectSyncFromInput1() { return 1; }
  virtual uint32_t SelectSyncFromInput2() { return 1; }
  virtual uint32_t SelectSyncFromInput3() { return 1; }
  // PAL and NTSC are the two states of one control bit, so the last call wins; the argument plays
  // no part.
  virtual uint32_t SetVideoStandardPal(uint32_t /*ignored*/);
  virtual uint32_t SetVideoStandardNtsc(uint32_t /*ignored*/);
  virtual uint32_t SetLinePhase(uint32_t phase);
  virtual uint32_t SetFieldPhase(uint32_t phase);
  virtual uint32_t WriteOptionRegister30(uint32_t value);
  virtual uint32_t SetControlABit3();
  virtual uint32_t ClearControlABit3();
  // The bit ends at 0, whatever it was before.
  virtual uint32_t PulseControlABit2();
  // Answers the bit itself, 0 or 1, not success or failure.
  virtual uint32_t IsStatusBit0Set();
  virtual uint32_t GetFpgaVersion(uint32_t* version);
  virtual uint32_t SetControlABit1();
  virtual uint32_t ClearControlABit1();
  virtual uint32_t PulseControlABit21();
  virtual uint32_t SetControlABit13();
  virtual uint32_t PulseControlABit14();
  virtual uint32_t ResetWindowRegisters();
  // In the root class the relay calls act on channel 0 only; for other channels they answer 1 and
  // change nothing.
  virtual uint32_t VideoRelayOn(uint32_t channel);
  virtual uint32_t VideoRelayOff(uint32_t channel);
  virtual uint32_t AudioRelayOn(uint32_t channel);
  virtual uint32_t AudioRelayOff(uint32_t channel);
  virtual uint32_t LatchIicLines();
  virtual uint32_t SetIicDataRelease(uint32_t release);
  virtual uint32_t SetIicData(uint32_t level);
  virtual uint32_t GetIicData(uint32_t* level);
  virtual uint32_t SetIicClock(uint32_t level);
  virtual uint32_t SetControlABit19();
  virtual uint32_t ClearControlABit19();
  virtual uint32_t WriteOptionRegister28(uint32_t value);
  virtual uint32_t SetControlABit29();
  virtual uint32_t ClearControlABit29();
  virtual uint32_t GetCardType(uint32_t* type);
  virtual uint32_t EnableAutoStart(uint32_t channel);
  virtual uint32_t DisableAutoStart(uint32_t channel);
  // Stores only the low byte of the data register. On 0 the poll ran out and the value was not
  // written.
  virtual uint32_t ReadIndirectRegister(uint32_t address, uint32_t* value);
  virtual uint32_t WriteIndirectRegister(uint32_t address, uint32_t* value);
  virtual uint32_t EnableVideoLoopback();
  virtual uint32_t DisableVideoLoopback();
  // The routing operations are empty here: the arguments are ignored and 1 is answered.
  virtual uint32_t SetVideoSourceRoute(uint32_t, uint32_t) { return 1; }
  virtual uint32_t SetAudioSourceRoute(uint32_t, uint32_t) { return 1; }
  virtual uint32_t SetVideoOutputRoute(uint32_t, uint32_t) { return 1; }
  virtual uint32_t SetAudioOutputRoute(uint32_t, uint32_t) { return 1; }
  virtual uint32_t RouteOption55(uint32_t) { return 1; }
  PV_FPGA_FAMILY(StopVideoCapture)
  PV_FPGA_FAMILY(StartVideoCapture)
  PV_FPGA_FAMILY(StopAudioCapture)
  PV_FPGA_FAMILY(StartAudioCapture)
  PV_FPGA_FAMILY(FlushAudioPlaybackBuffer)
  PV_FPGA_FAMILY(FlushVideoPlaybackBuffer)
  PV_FPGA_FAMILY(IsAudioCaptureBufferFull)
  PV_FPGA_FAMILY(IsAudioCaptureBufferEmpty)
  PV_FPGA_FAMILY(IsAudioPlaybackBufferFull)
  PV_FPGA_FAMILY(IsAudioPlaybackBufferEmpty)
  PV_FPGA_FAMILY(IsVideoCaptureBufferFull)
  PV_FPGA_FAMILY(IsVideoCaptureBufferEmpty)
  PV_FPGA_FAMILY(IsVideoPlaybackBufferFull)
  virtual uint32_t IsVideoPlaybackBufferEmpty(uint32_t channel) {
    return channel == 1 ? IsVideoPlaybackBufferEmptyCh1() : IsVideoPlaybackBufferEmptyCh0();
  }
  // Stores the channel's empty flag (the dispatcher's answer) in `empty`; 1.
  virtual uint32_t IsVideoPlaybackBufferEmpty(uint32_t channel, uint32_t* empty);
  virtual uint32_t IsVideoPlaybackBufferEmptyCh0();
  virtual uint32_t IsVideoPlaybackBufferEmptyCh1();
  virtual uint32_t IsStatusBit4Set();
  virtual uint32_t WriteControlBBit23(uint32_t value);
  PV_FPGA_FAMILY(LockVideoCaptureBuffer)
  PV_FPGA_FAMILY(UnlockVideoCaptureBuffer)
  PV_FPGA_FAMILY(GetVideoCaptureBufferFlag)
  PV_FPGA_FAMILY_ARG(GetVideoCaptureBufferReadNo, uint32_t*)
  PV_FPGA_FAMILY_ARG(GetVideoCaptureBufferWriteNo, uint32_t*)
  PV_FPGA_FAMILY_ARG(GetVideoCaptureBufferCount, uint32_t*)
  virtual uint32_t GetVideoCaptureBufferTimeStamp(uint32_t index, uint64_t* stamp, uint32_t channel) {
    // The pointer type picks the meaning: a 64-bit target gets the full stamp scaled to 100 ns
    // units, a 32-bit one the card's raw low word.
    return channel == 1 ? GetVideoCaptureBufferTimeStampCh1(index, stamp) : GetVideoCaptureBufferTimeStampCh0(index, stamp);
  }
  virtual uint32_t GetVideoCaptureBufferTimeStamp(uint32_t index, uint32_t* value, uint32_t channel) {
    return channel == 1 ? GetVideoCaptureBufferTimeStampCh1(index, value) : GetVideoCaptureBufferTimeStampCh0(index, value);
  }
  // An index outside 0 to 7 reads buffer 0 here, whereas the 32-bit form stores 0 for it.
  virtual uint32_t GetVideoCaptureBufferTimeStampCh0(uint32_t index, uint64_t* stamp);
  virtual uint32_t GetVideoCaptureBufferTimeStampCh0(uint32_t index, uint32_t* value);
  virtual uint32_t GetVideoCaptureBufferTimeStampCh1(uint32_t index, uint64_t* stamp);
  virtual uint32_t GetVideoCaptureBufferTimeStampCh1(uint32_t index, uint32_t* value);
  PV_FPGA_FAMILY(AdvanceVideoCaptureBuffer)
  PV_FPGA_FAMILY_ARG(GetVideoPlaybackFrameBeginTimeStamp, uint64_t*)
  PV_FPGA_FAMILY_ARG(GetVideoPlaybackBufferReadNo, uint32_t*)
  PV_FPGA_FAMILY_ARG(GetVideoPlaybackBufferWriteNo, uint32_t*)
  PV_FPGA_FAMILY_ARG(GetVideoPlaybackFreeBufferCount, uint32_t*)
  virtual uint32_t SetVideoPlaybackFrameTimeStamp(uint64_t stamp, uint32_t channel) {
    // A 64-bit stamp is in 100 ns units and fills both time registers; the 32-bit overload writes
    // its value unscaled to the low one only. Narrowing a stamp to uint32_t therefore changes the
    // call's meaning, and a plain int argument is ambiguous.
    return channel == 1 ? SetVideoPlaybackFrameTimeStampCh1(stamp) : SetVideoPlaybackFrameTimeStampCh0(stamp);
  }
  virtual uint32_t SetVideoPlaybackFrameTimeStamp(uint32_t value, uint32_t channel) {
    return channel == 1 ? SetVideoPlaybackFrameTimeStampCh1(value) : SetVideoPlaybackFrameTimeStampCh0(value);
  }
  virtual uint32_t SetVideoPlaybackFrameTimeStampCh0(uint64_t stamp);
  virtual uint32_t SetVideoPlaybackFrameTimeStampCh0(uint32_t value);
  virtual uint32_t SetVideoPlaybackFrameTimeStampCh1(uint64_t stamp);
  virtual uint32_t SetVideoPlaybackFrameTimeStampCh1(uint32_t value);
  PV_FPGA_FAMILY(AdvanceVideoPlaybackBuffer)
  PV_FPGA_FAMILY(LockAudioCaptureBuffer)
  PV_FPGA_FAMILY(UnlockAudioCaptureBuffer)
  PV_FPGA_FAMILY(GetAudioCaptureBufferFlag)
  PV_FPGA_FAMILY_ARG(GetAudioCaptureBufferReadNo, uint32_t*)
  virtual uint32_t GetAudioCaptureBufferWriteNoCh0(uint32_t* number);
  // Write number and count of the audio capture queue have no dispatcher, so the caller names the
  // channel body directly.
  virtual uint32_t GetAudioCaptureBufferWriteNoCh1(uint32_t* number);
  virtual uint32_t GetAudioCaptureBufferCountCh0(uint32_t* count);
  virtual uint32_t GetAudioCaptureBufferCountCh1(uint32_t* count);
  virtual uint32_t GetAudioCaptureBufferTimeStamp(uint32_t index, uint64_t* stamp, uint32_t channel) {
    return channel == 1 ? GetAudioCaptureBufferTimeStampCh1(index, stamp) : GetAudioCaptureBufferTimeStampCh0(index, stamp);
  }
  virtual uint32_t GetAudioCaptureBufferTimeStamp(uint32_t index, uint32_t* value, uint32_t channel) {
    return channel == 1 ? GetAudioCaptureBufferTimeStampCh1(index, value) : GetAudioCaptureBufferTimeStampCh0(index, value);
  }
  virtual uint32_t GetAudioCaptureBufferTimeStampCh0(uint32_t index, uint64_t* stamp);
  virtual uint32_t GetAudioCaptureBufferTimeStampCh0(uint32_t index, uint32_t* value);
  virtual uint32_t GetAudioCaptureBufferTimeStampCh1(uint32_t index, uint64_t* stamp);
  virtual uint32_t GetAudioCaptureBufferTimeStampCh1(uint32_t index, uint32_t* value);
  PV_FPGA_FAMILY(AdvanceAudioCaptureBuffer)
  virtual uint32_t GetAudioPlaybackFrameBeginTimeStampCh0(uint64_t* stamp);
  virtual uint32_t GetAudioPlaybackFrameBeginTimeStampCh1(uint64_t* stamp);
  PV_FPGA_FAMILY_ARG(GetAudioPlaybackBufferReadNo, uint32_t*)
  PV_FPGA_FAMILY_ARG(GetAudioPlaybackBufferWriteNo, uint32_t*)
  PV_FPGA_FAMILY_ARG(GetAudioPlaybackFreeBufferCount, uint32_t*)
  virtual uint32_t SetAudioPlaybackFrameTimeStamp(uint64_t stamp, uint32_t channel) {
    return channel == 1 ? SetAudioPlaybackFrameTimeStampCh1(stamp) : SetAudioPlaybackFrameTimeStampCh0(stamp);
  }
  virtual uint32_t SetAudioPlaybackFrameTimeStamp(uint32_t value, uint32_t channel) {
    return channel == 1 ? SetAudioPlaybackFrameTimeStampCh1(value) : SetAudioPlaybackFrameTimeStampCh0(value);
  }
  virtual uint32_t SetAudioPlaybackFrameTimeStampCh0(uint64_t stamp);
  virtual uint32_t SetAudioPlaybackFrameTimeStampCh0(uint32_t value);
  virtual uint32_t SetAudioPlaybackFrameTimeStampCh1(uint64_t stamp);
  virtual uint32_t SetAudioPlaybackFrameTimeStampCh1(uint32_t value);
  PV_FPGA_FAMILY_ARG(SetAudioPlaybackBufferIndex, uint32_t)
  PV_FPGA_FAMILY(AdvanceAudioPlaybackBuffer)
  virtual uint32_t IicStart(uint8_t address, uint32_t read);
  virtual uint32_t IicWriteByte(uint8_t address, uint8_t data);
  virtual uint32_t IicWriteLastByte(uint8_t address, uint8_t* data);
  virtual uint32_t IicGetReadByte(uint8_t* data);
  virtual uint32_t IicReadLastByte(uint8_t address);
  virtual uint32_t SelectIicBus1();
  virtual uint32_t SelectIicBus0();
  virtual uint32_t WriteControlDBit12(uint32_t value);
  // Overwrites the scratch register and stops at the first mismatch. With m_uiNoHardware set reads
  // give 0, so the test answers 0.
  virtual uint32_t TestRegisters();

  // Register primitives.
  virtual uint32_t ReadRegister(uint32_t reg, uint32_t* value);
  // The word is passed by pointer but not modified here. A write dropped for a missing card still
  // answers 1.
  virtual uint32_t WriteRegister(uint32_t reg, uint32_t* value);
  virtual void SetFpgaVersion(uint32_t /*version*/) {}
  // One read of each half under the FPGA mutex; a pair that counts while being read needs
  // ReadRegister64Stable.
  virtual uint32_t ReadRegister64(uint32_t lowReg, uint32_t highReg, uint64_t* value);
  // Reads the pair (low first) until two reads in a row agree. Gives up after
  // kStableReadAttempts attempts with 0, leaving the last pair read in `value`.
  virtual uint32_t ReadRegister64Stable(uint32_t lowReg, uint32_t highReg, uint64_t* value);
  virtual uint32_t WriteRegister64(uint32_t lowReg, uint32_t highReg, uint64_t value);
  // Changes only the width bits from shift upwards; the value is given unshifted.
  virtual uint32_t WriteRegisterField(uint32_t reg, uint32_t value, uint32_t shift, uint32_t width);
  // The value must be 0 or 1; anything else answers 0.
  virtual uint32_t SetRegisterBit(uint32_t reg, uint32_t bit, uint32_t value);
  virtual uint32_t GetRegisterBit(uint32_t reg, uint32_t bit, uint32_t* value);
  virtual uint32_t OrRegister(uint32_t reg, uint32_t bits);
  // Does not write through its pointer, so the caller's word stays as it was.
  virtual uint32_t ReservedC(uint32_t, uint32_t, uint32_t*) { return 1; }
  virtual uint32_t WaitRegisterBit(uint32_t reg, uint32_t bit, uint32_t expected, uint32_t maxReads);

  // The card of the device is gone: no access reaches it and no wait on it goes on.
  bool card_gone() const { return m_device && m_device->card_gone(); }

  // Bounds of the waits on the card.
  static constexpr uint32_t kIicWaitReads = 1000;
  // The FPGA latches the lines within a few reads; a card that never answers costs one bound per line
  // change, and a bit-banged transfer makes hundreds of them.
  static constexpr uint32_t kLatchWaitReads = 100;
  // Counts looks, not time: the pauses between them are zero-length sleeps.
  static constexpr uint32_t kIndirectWaitReads = 1000;
  // Each attempt reads the pair twice, so the bound stands for up to 400 register reads.
  static constexpr uint32_t kStableReadAttempts = 100;
  // Real time by the tick counter, whose steps are commonly 10 to 16 ms, so the wait can end
  // somewhat late.
  static constexpr uint32_t kFlushAckTimeoutMs = 100;

  // The card's FPGA register window, mapped by the board support; null while unmapped.
  volatile ULONG* m_register_base = nullptr;
  CString m_name;
  // Nonzero means there is no card behind the object: reads give 0, writes are dropped, and the
  // flush and indirect-port waits are skipped.
  uint32_t m_uiNoHardware = 0;
  FpgaControlRegisters m_control_registers = fpga_root::kDefaultControlRegisters;
  CCardLockSet* m_lock_set;
  CMutex* m_fpga_mutex;
  CCardDeviceBase* m_device;

 protected:
  uint32_t control_address(fpga_root::ControlReg reg) const;
  // Refuses values other than 0 and 1, since it ends in SetRegisterBit.
  uint32_t set_control_bit(fpga_root::ControlBit bit, uint32_t value);
  // Keeps only the lowest bit of the value: 3 writes 1 and 2 writes 0, where set_control_bit would
  // refuse both.
  uint32_t write_control_field(fpga_root::ControlBit bit, uint32_t value);
  uint32_t pulse_control_bit(fpga_root::ControlBit bit);
  uint32_t queue_bit(uint32_t reg, uint32_t bit);
  uint32_t queue_position(uint32_t reg, uint32_t shift, uint32_t* number);
  // Capture queues are counted by filled buffers and playback queues by free ones; both counts
  // range from 0 to 8.
  uint32_t filled_count(uint32_t reg, uint32_t* count);
  uint32_t free_count(uint32_t reg, uint32_t* count);
  uint32_t capture_flag(uint32_t reg);
  uint32_t acknowledged_flush(fpga_root::ControlBit request, uint32_t stateReg);
  // Stores a stamp even when the answer is 0, so the result must be checked before the stamp is
  // used.
  uint32_t stamp_pair(uint32_t lowReg, uint32_t highReg, uint64_t* stamp);
  uint32_t buffer_stamp(const uint32_t* lowRegs, const uint32_t* highRegs, uint32_t channel, uint32_t index,
                       uint64_t* stamp);
  uint32_t buffer_stamp_raw(const uint32_t* lowRegs, uint32_t channel, uint32_t index, uint32_t* value);
  uint32_t frame_time(uint32_t lowReg, uint32_t highReg, uint64_t stamp);
  uint32_t iic_line_bit(uint32_t bit, uint32_t set);
  // One look of a zero-length-sleep poll.
  static void poll_pause();
};

#undef PV_FPGA_FAMILY
#undef PV_FPGA_FAMILY_ARG

}  // namespace iosdk
