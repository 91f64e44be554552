// CFpgaBase: control, queue and time-stamp registers of the root layout.
#include "IOApi/Bus/CFpgaBase.h"

#include "Runtime/runtime.h"

namespace iosdk {

using namespace fpga_root;

namespace {

// Multiplied in when stamps are read and divided out when they are written: 3 card units are 300
// units of 100 ns, or 30 us.
constexpr uint32_t kTimeScale = 100;  // card units of 10 us to 100 ns
constexpr uint32_t kTestRounds = 10000;
// The two patterns are bitwise complements, so each round drives each bit to both 0 and 1.
constexpr uint32_t kTestPatternA = 0x55AA55AA;
constexpr uint32_t kTestPatternB = 0xAA55AA55;

// Keeps a position inside 0 to 7. The count formulas depend on it: with a read position above 8
// the unsigned subtraction could wrap below zero.
uint32_t clamp_position(uint32_t position) { return position >= kQueueBuffers ? kQueueBuffers - 1 : position; }

}  // namespace

// ---------------------------------------------------------------- helpers

uint32_t CFpgaBase::control_address(ControlReg reg) const {
  // No default label: D and any unlisted value leave the switch and answer the fourth address.
  switch (reg) {
    case ControlReg::A:
      return m_control_registers.a;
    case ControlReg::B:
      return m_control_registers.b;
    case ControlReg::C:
      return m_control_registers.c;
    case ControlReg::D:
      break;
  }
  return m_control_registers.d;
}

// The bit constant names its register by role; the address is looked up now, so the same constant
// works after SetControlRegisterAddresses.
uint32_t CFpgaBase::set_control_bit(ControlBit bit, uint32_t value) {
  return SetRegisterBit(control_address(bit.reg), bit.bit, value);
}

uint32_t CFpgaBase::write_control_field(ControlBit bit, uint32_t value) {
  return WriteRegisterField(control_address(bit.reg), value, bit.bit, 1);
}

// Writing 0 first guarantees a rising edge even if the bit was left at 1. Each of the three steps
// is a separate read-modify-write with its own mutex hold, so the pulse as a whole is not one
// locked unit.
uint32_t CFpgaBase::pulse_control_bit(ControlBit bit) {
  if (!set_control_bit(bit, 0)) return 0;
  if (!set_control_bit(bit, 1)) return 0;
  return set_control_bit(bit, 0);
}

// A card that is gone reads as all ones, so each flag then answers 1, full and empty alike.
uint32_t CFpgaBase::queue_bit(uint32_t reg, uint32_t bit) {
  uint32_t value = 0;
  GetRegisterBit(reg, bit, &value);
  return value;
}

uint32_t CFpgaBase::queue_position(uint32_t reg, uint32_t shift, uint32_t* number) {
  uint32_t word = 0;
  ReadRegister(reg, &word);
  *number = clamp_position((word >> shift) & kQueuePositionMask);
  return 1;
}

// Both flags and both positions come from one read, so they describe the same moment. Without
// hardware the word is 0 and so is the count; a card that is gone reads all ones, which counts as
// full.
uint32_t CFpgaBase::filled_count(uint32_t reg, uint32_t* count) {
  uint32_t word = 0;
  ReadRegister(reg, &word);
  // The flags are tested first because equal positions alone cannot tell a full queue from an
  // empty one: the difference is 0 in both.
  if (word >> kQueueFullBit & 1u) {
    *count = kQueueBuffers;
  } else if (word >> kQueueEmptyBit & 1u) {
    *count = 0;
  } else {
    // Adding 8 before the subtraction handles wraparound: write 1 and read 6 give (1 + 8 - 6) % 8
    // = 3, the buffers 6, 7 and 0.
    uint32_t write = clamp_position((word >> kQueueWriteShift) & kQueuePositionMask);
    uint32_t read = clamp_position((word >> kQueueReadShift) & kQueuePositionMask);
    *count = (write + kQueueBuffers - read) % kQueueBuffers;
  }
  return 1;
}

// The mirror of filled_count: with neither flag set and the positions apart, the two add up to 8.
// A card that is gone looks full, so no free buffer is reported.
uint32_t CFpgaBase::free_count(uint32_t reg, uint32_t* count) {
  uint32_t word = 0;
  ReadRegister(reg, &word);
  if (word >> kQueueFullBit & 1u) {
    *count = 0;
  } else if (word >> kQueueEmptyBit & 1u) {
    *count = kQueueBuffers;
  } else {
    uint32_t write = clamp_position((word >> kQueueWriteShift) & kQueuePositionMask);
    uint32_t read = clamp_position((word >> kQueueReadShift) & kQueuePositionMask);
    *count = (read + kQueueBuffers - write) % kQueueBuffers;
  }
  return 1;
}

// Looks at the same state bit that acknowledges a flush on the playback queues. Reads without
// hardware would give 0, so 1 is answered directly.
uint32_t CFpgaBase::capture_flag(uint32_t reg) {
  if (m_uiNoHardware) return 1;
  return queue_bit(reg, kQueueAckBit);
}

// Request bit 0 then 1; wait (1-ms sleeps, bounded on the SDK's millisecond tick) for the card's
// acknowledge in bit 29 of the queue state; request bit 0. Without hardware the acknowledge can
// never come and the request counts as taken.
uint32_t CFpgaBase::acknowledged_flush(ControlBit request, uint32_t stateReg) {
  // The leading 0 makes the next write a rising edge even if an earlier request was left set.
  if (!set_control_bit(request, 0)) return 0;
  if (!set_control_bit(request, 1)) return 0;
  if (!m_uiNoHardware) {
    uint32_t acknowledged = 0;
    // Looked at once before the clock starts, so an immediate acknowledge costs no sleep. A card
    // that is gone reads all ones and passes as acknowledged.
    if (!GetRegisterBit(stateReg, kQueueAckBit, &acknowledged)) return 0;
    DWORD start = GetTickCount();
    while (!acknowledged) {
      // Unsigned subtraction keeps the elapsed time right when the tick counter wraps: from
      // 0xFFFFFFF0 to 0x00000010 it gives 32 ms.
      if (GetTickCount() - start >= kFlushAckTimeoutMs) {
        // Withdraws the request, so a timed-out flush does not leave the bit raised.
        set_control_bit(request, 0);
        return 0;
      }
      Sleep(1);
      if (!GetRegisterBit(stateReg, kQueueAckBit, &acknowledged)) return 0;
    }
  }
  return set_control_bit(request, 0);
}

// The stamp is scaled and stored even when the pair never settled; only the result of
// ReadRegister64Stable, passed on here, tells the two cases apart.
uint32_t CFpgaBase::stamp_pair(uint32_t lowReg, uint32_t highReg, uint64_t* stamp) {
  uint64_t raw = 0;
  uint32_t result = ReadRegister64Stable(lowReg, highReg, &raw);
  *stamp = raw * kTimeScale;
  return result;
}

// Buffers 1-7 select their own pair; any other index buffer 0's.
uint32_t CFpgaBase::buffer_stamp(const uint32_t* lowRegs, const uint32_t* highRegs, uint32_t channel, uint32_t index,
                                uint64_t* stamp) {
  // Index 3 reads 12 bytes past both the low and the high base; index 9 falls back to offset 0.
  uint32_t buffer = index >= 1 && index < kQueueBuffers ? index : 0;
  return stamp_pair(lowRegs[channel] + 4 * buffer, highRegs[channel] + 4 * buffer, stamp);
}

// Buffers 0-7: the raw low word; any other index 0.
uint32_t CFpgaBase::buffer_stamp_raw(const uint32_t* lowRegs, uint32_t channel, uint32_t index, uint32_t* value) {
  // Checked before the address is formed, so an index past 7 does not reach a neighbouring
  // register.
  if (index >= kQueueBuffers) {
    *value = 0;
    return 1;
  }
  ReadRegister(lowRegs[channel] + 4 * index, value);
  return 1;
}

// The inverse of stamp_pair. Integer division drops what is finer than one card unit: 1234 becomes
// 12, which stands for 1200 when scaled back.
uint32_t CFpgaBase::frame_time(uint32_t lowReg, uint32_t highReg, uint64_t stamp) {
  uint64_t card = stamp / kTimeScale;
  uint32_t low = static_cast<uint32_t>(card);
  uint32_t high = static_cast<uint32_t>(card >> 32);
  WriteRegister(lowReg, &low);
  WriteRegister(highReg, &high);
  return 1;
}

// ---------------------------------------------------------------- card-wide operations

uint32_t CFpgaBase::GetControlRegisterAddresses(uint32_t /*subsystemVendorId*/, uint32_t /*subsystemId*/, uint32_t* a,
                                                uint32_t* b, uint32_t* c, uint32_t* d) {
  *a = kDefaultControlRegisters.a;
  *b = kDefaultControlRegisters.b;
  *c = kDefaultControlRegisters.c;
  *d = kDefaultControlRegisters.d;
  return 1;
}

uint32_t CFpgaBase::SetControlRegisterAddresses(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  m_control_registers = {a, b, c, d};
  return 1;
}

uint32_t CFpgaBase::GetFpgaStatusWord(uint32_t* value) { return ReadRegister(kStatusWord, value); }
// Internal sync is the 0 state of the bit that selects input 0, so the two calls undo each other.
uint32_t CFpgaBase::SelectInternalSync() { return set_control_bit(kSyncFromInput0, 0); }
uint32_t CFpgaBase::SelectSyncFromInput0() { return set_control_bit(kSyncFromInput0, 1); }
uint32_t CFpgaBase::SetVideoStandardPal(uint32_t) { return set_control_bit(kNtsc, 0); }
uint32_t CFpgaBase::SetVideoStandardNtsc(uint32_t) { return set_control_bit(kNtsc, 1); }
uint32_t CFpgaBase::SetLinePhase(uint32_t phase) { return WriteRegister(kLinePhase, &phase); }
uint32_t CFpgaBase::SetFieldPhase(uint32_t phase) { return WriteRegister(kFieldPhase, &phase); }
uint32_t CFpgaBase::WriteOptionRegister30(uint32_t value) { return WriteRegister(kOption30, &value); }
uint32_t CFpgaBase::WriteOptionRegister28(uint32_t value) { return WriteRegister(kOption28, &value); }
uint32_t CFpgaBase::SetControlABit3() { return set_control_bit(kOverlayOption, 1); }
uint32_t CFpgaBase::ClearControlABit3() { return set_control_bit(kOverlayOption, 0); }
uint32_t CFpgaBase::PulseControlABit2() { return pulse_control_bit(kOverlayPulse); }
// Reads the status register afresh on each call, so bit 0 and bit 4 asked in turn may belong to
// different moments.
uint32_t CFpgaBase::IsStatusBit0Set() { return queue_bit(kStatus, 0); }
uint32_t CFpgaBase::IsStatusBit4Set() { return queue_bit(kStatus, 4); }

uint32_t CFpgaBase::GetFpgaVersion(uint32_t* version) {
  ReadRegister(kFpgaVersion, version);
  return 1;
}

uint32_t CFpgaBase::GetCardType(uint32_t* type) {
  ReadRegister(kCardType, type);
  return 1;
}

// This and the next three answer 1 whatever the write reported, unlike the set_control_bit
// one-liners above, which pass its result on.
uint32_t CFpgaBase::SetControlABit1() {
  write_control_field(kControlA1, 1);
  return 1;
}

uint32_t CFpgaBase::ClearControlABit1() {
  write_control_field(kControlA1, 0);
  return 1;
}

uint32_t CFpgaBase::EnableVideoLoopback() {
  write_control_field(kVideoLoopback, 1);
  return 1;
}

uint32_t CFpgaBase::DisableVideoLoopback() {
  write_control_field(kVideoLoopback, 0);
  return 1;
}

uint32_t CFpgaBase::PulseControlABit21() { return pulse_control_bit(kControlA21); }
uint32_t CFpgaBase::SetControlABit13() { return set_control_bit(kControlA13, 1); }

// Unlike pulse_control_bit, it writes no leading 0 and holds the bit high through a 1 ms sleep, so
// the caller must be able to sleep.
uint32_t CFpgaBase::PulseControlABit14() {
  if (!set_control_bit(kControlA14, 1)) return 0;
  Sleep(1);
  return set_control_bit(kControlA14, 0);
}

uint32_t CFpgaBase::ResetWindowRegisters() {
  uint32_t value = kWindowDefault3C;
  WriteRegister(kWindow3C, &value);
  value = kWindowDefault44;
  WriteRegister(kWindow44, &value);
  value = kWindowDefault40;
  WriteRegister(kWindow40, &value);
  value = kWindowDefault48;
  WriteRegister(kWindow48, &value);
  // The window values must be in place before this 1-then-0 on the load bit, so new window writes
  // belong above it.
  write_control_field(kWindowLoad, 1);
  write_control_field(kWindowLoad, 0);
  return 1;
}

uint32_t CFpgaBase::VideoRelayOn(uint32_t channel) { return channel == 0 ? set_control_bit(kVideoRelay, 1) : 1; }
uint32_t CFpgaBase::VideoRelayOff(uint32_t channel) { return channel == 0 ? set_control_bit(kVideoRelay, 0) : 1; }
// The audio relay bit lies in a register with a fixed address, so SetRegisterBit is called
// directly and SetControlRegisterAddresses does not move it, unlike the video relay bit.
uint32_t CFpgaBase::AudioRelayOn(uint32_t channel) {
  return channel == 0 ? SetRegisterBit(kRelay6C, kAudioRelayBit, 1) : 1;
}
uint32_t CFpgaBase::AudioRelayOff(uint32_t channel) {
  return channel == 0 ? SetRegisterBit(kRelay6C, kAudioRelayBit, 0) : 1;
}

// The outcome of the bit write is dropped here and in the three functions after it: they answer 1
// regardless.
uint32_t CFpgaBase::SetControlABit19() {
  set_control_bit(kControlA19, 1);
  return 1;
}

uint32_t CFpgaBase::ClearControlABit19() {
  set_control_bit(kControlA19, 0);
  return 1;
}

uint32_t CFpgaBase::SetControlABit29() {
  set_control_bit(kControlA29, 1);
  return 1;
}

uint32_t CFpgaBase::ClearControlABit29() {
  set_control_bit(kControlA29, 0);
  return 1;
}

// Channel 0 runs while bit 17 is 0, channel 1 while bit 18 is 1.
uint32_t CFpgaBase::EnableAutoStart(uint32_t channel) {
  // The two channels use opposite polarity, so the values written here are 1 and 0 for the same
  // effect; DisableAutoStart swaps both.
  if (channel == 1) {
    write_control_field(kAutoStartCh1On, 1);
  } else {
    write_control_field(kAutoStartCh0Off, 0);
  }
  return 1;
}

uint32_t CFpgaBase::DisableAutoStart(uint32_t channel) {
  if (channel == 1) {
    write_control_field(kAutoStartCh1On, 0);
  } else {
    write_control_field(kAutoStartCh0Off, 1);
  }
  return 1;
}

// The indirect port answers in 0x0C; its poll is bounded (zero-length sleeps between looks) and
// reports 0 when the card never answers. Without hardware every look would read 0: the request
// counts as done.
uint32_t CFpgaBase::ReadIndirectRegister(uint32_t address, uint32_t* value) {
  // The address must be in place before the command is written, and the data is fetched only after
  // the done register turns nonzero. No mutex is held over the sequence, so concurrent requests
  // must be kept apart by the caller.
  uint32_t word = address;
  WriteRegister(kIndirectAddress, &word);
  word = kIndirectRead;
  WriteRegister(kIndirectCommand, &word);
  if (!m_uiNoHardware) {
    uint32_t done = 0;
    ReadRegister(kIndirectDone, &done);
    // The done register is read once before the loop, so at most 1001 looks are made. A card that
    // is gone reads as nonzero and ends the loop at once.
    for (uint32_t reads = 0; done == 0; reads++) {
      if (reads >= kIndirectWaitReads) return 0;
      poll_pause();
      ReadRegister(kIndirectDone, &done);
    }
  }
  word = 0;
  // Only the low byte is kept: 0x1234 is stored as 0x34.
  ReadRegister(kIndirectData, &word);
  *value = word & 0xFF;
  return 1;
}

uint32_t CFpgaBase::WriteIndirectRegister(uint32_t address, uint32_t* value) {
  uint32_t word = address;
  WriteRegister(kIndirectAddress, &word);
  // For a write the data goes in before the command. The full word is passed on, not just the low
  // byte that a read would return.
  WriteRegister(kIndirectData, value);
  word = kIndirectWrite;
  WriteRegister(kIndirectCommand, &word);
  if (m_uiNoHardware) return 1;
  uint32_t done = 0;
  ReadRegister(kIndirectDone, &done);
  for (uint32_t reads = 0; done == 0; reads++) {
    if (reads >= kIndirectWaitReads) return 0;
    poll_pause();
    ReadRegister(kIndirectDone, &done);
  }
  return 1;
}

// Takes 0 or 1. SetRegisterBit ignores other values, and the answer is 1 in that case too.
uint32_t CFpgaBase::WriteControlBBit23(uint32_t value) {
  set_control_bit(kControlB23, value);
  return 1;
}

uint32_t CFpgaBase::WriteControlDBit12(uint32_t value) {
  set_control_bit(kControlD12, value);
  return 1;
}

// Passes only if each read returns what was just written. The scratch register is left holding the
// last pattern written, pattern B after a full pass.
uint32_t CFpgaBase::TestRegisters() {
  for (uint32_t round = 0; round < kTestRounds; round++) {
    uint32_t pattern = kTestPatternA;
    // Seeded with the opposite pattern, so a read that stores nothing fails the comparison.
    uint32_t readBack = kTestPatternB;
    WriteRegister(kScratch, &pattern);
    ReadRegister(kScratch, &readBack);
    if (readBack != pattern) return 0;
    pattern = kTestPatternB;
    readBack = kTestPatternA;
    WriteRegister(kScratch, &pattern);
    ReadRegister(kScratch, &readBack);
    if (readBack != pattern) return 0;
  }
  return 1;
}

uint32_t CFpgaBase::IsVideoPlaybackBufferEmpty(uint32_t channel, uint32_t* empty) {
  *empty = IsVideoPlaybackBufferEmpty(channel);
  return 1;
}

// ---------------------------------------------------------------- channel bodies

uint32_t CFpgaBase::StopVideoCaptureCh0() { return set_control_bit(kVideoCaptureEnable[0], 0); }
// The enable tables are indexed by channel and each entry names both register and bit, so the
// channels need not share a register.
uint32_t CFpgaBase::StopVideoCaptureCh1() { return set_control_bit(kVideoCaptureEnable[1], 0); }
uint32_t CFpgaBase::StartVideoCaptureCh0() { return set_control_bit(kVideoCaptureEnable[0], 1); }
uint32_t CFpgaBase::StartVideoCaptureCh1() { return set_control_bit(kVideoCaptureEnable[1], 1); }
uint32_t CFpgaBase::StopAudioCaptureCh0() { return set_control_bit(kAudioCaptureEnable[0], 0); }
uint32_t CFpgaBase::StopAudioCaptureCh1() { return set_control_bit(kAudioCaptureEnable[1], 0); }
uint32_t CFpgaBase::StartAudioCaptureCh0() { return set_control_bit(kAudioCaptureEnable[0], 1); }
uint32_t CFpgaBase::StartAudioCaptureCh1() { return set_control_bit(kAudioCaptureEnable[1], 1); }

// Can block for about 100 ms while the acknowledge is awaited, and answers 0 if it does not come.
// The request bit lies in a control register, the acknowledge in the channel's queue state.
uint32_t CFpgaBase::FlushAudioPlaybackBufferCh0() {
  return acknowledged_flush(kAudioPlaybackFlush[0], kAudioPlaybackQueue[0]);
}
uint32_t CFpgaBase::FlushAudioPlaybackBufferCh1() {
  return acknowledged_flush(kAudioPlaybackFlush[1], kAudioPlaybackQueue[1]);
}
uint32_t CFpgaBase::FlushVideoPlaybackBufferCh0() {
  return acknowledged_flush(kVideoPlaybackFlush[0], kVideoPlaybackQueue[0]);
}
uint32_t CFpgaBase::FlushVideoPlaybackBufferCh1() {
  return acknowledged_flush(kVideoPlaybackFlush[1], kVideoPlaybackQueue[1]);
}

// Each of these questions is a fresh read of the queue state, so full and empty asked in turn may
// come from different moments; the count functions take both flags from one word.
uint32_t CFpgaBase::IsAudioCaptureBufferFullCh0() { return queue_bit(kAudioCaptureQueue[0], kQueueFullBit); }
uint32_t CFpgaBase::IsAudioCaptureBufferFullCh1() { return queue_bit(kAudioCaptureQueue[1], kQueueFullBit); }
uint32_t CFpgaBase::IsAudioCaptureBufferEmptyCh0() { return queue_bit(kAudioCaptureQueue[0], kQueueEmptyBit); }
uint32_t CFpgaBase::IsAudioCaptureBufferEmptyCh1() { return queue_bit(kAudioCaptureQueue[1], kQueueEmptyBit); }
uint32_t CFpgaBase::IsAudioPlaybackBufferFullCh0() { return queue_bit(kAudioPlaybackQueue[0], kQueueFullBit); }
uint32_t CFpgaBase::IsAudioPlaybackBufferFullCh1() { return queue_bit(kAudioPlaybackQueue[1], kQueueFullBit); }
uint32_t CFpgaBase::IsAudioPlaybackBufferEmptyCh0() { return queue_bit(kAudioPlaybackQueue[0], kQueueEmptyBit); }
uint32_t CFpgaBase::IsAudioPlaybackBufferEmptyCh1() { return queue_bit(kAudioPlaybackQueue[1], kQueueEmptyBit); }
uint32_t CFpgaBase::IsVideoCaptureBufferFullCh0() { return queue_bit(kVideoCaptureQueue[0], kQueueFullBit); }
uint32_t CFpgaBase::IsVideoCaptureBufferFullCh1() { return queue_bit(kVideoCaptureQueue[1], kQueueFullBit); }
uint32_t CFpgaBase::IsVideoCaptureBufferEmptyCh0() { return queue_bit(kVideoCaptureQueue[0], kQueueEmptyBit); }
uint32_t CFpgaBase::IsVideoCaptureBufferEmptyCh1() { return queue_bit(kVideoCaptureQueue[1], kQueueEmptyBit); }
uint32_t CFpgaBase::IsVideoPlaybackBufferFullCh0() { return queue_bit(kVideoPlaybackQueue[0], kQueueFullBit); }
uint32_t CFpgaBase::IsVideoPlaybackBufferFullCh1() { return queue_bit(kVideoPlaybackQueue[1], kQueueFullBit); }
uint32_t CFpgaBase::IsVideoPlaybackBufferEmptyCh0() { return queue_bit(kVideoPlaybackQueue[0], kQueueEmptyBit); }
uint32_t CFpgaBase::IsVideoPlaybackBufferEmptyCh1() { return queue_bit(kVideoPlaybackQueue[1], kQueueEmptyBit); }

uint32_t CFpgaBase::LockVideoCaptureBufferCh0() {
  // The matching unlock clears this same bit. Locks are not counted: after two lock calls a single
  // unlock lowers the bit.
  set_control_bit(kVideoCaptureLock[0], 1);
  return 1;
}
uint32_t CFpgaBase::LockVideoCaptureBufferCh1() {
  set_control_bit(kVideoCaptureLock[1], 1);
  return 1;
}
uint32_t CFpgaBase::UnlockVideoCaptureBufferCh0() {
  set_control_bit(kVideoCaptureLock[0], 0);
  return 1;
}
uint32_t CFpgaBase::UnlockVideoCaptureBufferCh1() {
  set_control_bit(kVideoCaptureLock[1], 0);
  return 1;
}
uint32_t CFpgaBase::LockAudioCaptureBufferCh0() {
  set_control_bit(kAudioCaptureLock[0], 1);
  return 1;
}
uint32_t CFpgaBase::LockAudioCaptureBufferCh1() {
  set_control_bit(kAudioCaptureLock[1], 1);
  return 1;
}
uint32_t CFpgaBase::UnlockAudioCaptureBufferCh0() {
  set_control_bit(kAudioCaptureLock[0], 0);
  return 1;
}
uint32_t CFpgaBase::UnlockAudioCaptureBufferCh1() {
  set_control_bit(kAudioCaptureLock[1], 0);
  return 1;
}

uint32_t CFpgaBase::GetVideoCaptureBufferFlagCh0() { return capture_flag(kVideoCaptureQueue[0]); }
uint32_t CFpgaBase::GetVideoCaptureBufferFlagCh1() { return capture_flag(kVideoCaptureQueue[1]); }
uint32_t CFpgaBase::GetAudioCaptureBufferFlagCh0() { return capture_flag(kAudioCaptureQueue[0]); }
uint32_t CFpgaBase::GetAudioCaptureBufferFlagCh1() { return capture_flag(kAudioCaptureQueue[1]); }

// Read and write numbers fetched by separate calls may belong to different states of the queue, so
// a difference taken between them can be off; filled_count and free_count work from a single read.
uint32_t CFpgaBase::GetVideoCaptureBufferReadNoCh0(uint32_t* n) { return queue_position(kVideoCaptureQueue[0], kQueueReadShift, n); }
uint32_t CFpgaBase::GetVideoCaptureBufferReadNoCh1(uint32_t* n) { return queue_position(kVideoCaptureQueue[1], kQueueReadShift, n); }
uint32_t CFpgaBase::GetVideoCaptureBufferWriteNoCh0(uint32_t* n) { return queue_position(kVideoCaptureQueue[0], kQueueWriteShift, n); }
uint32_t CFpgaBase::GetVideoCaptureBufferWriteNoCh1(uint32_t* n) { return queue_position(kVideoCaptureQueue[1], kQueueWriteShift, n); }
uint32_t CFpgaBase::GetVideoPlaybackBufferReadNoCh0(uint32_t* n) { return queue_position(kVideoPlaybackQueue[0], kQueueReadShift, n); }
uint32_t CFpgaBase::GetVideoPlaybackBufferReadNoCh1(uint32_t* n) { return queue_position(kVideoPlaybackQueue[1], kQueueReadShift, n); }
uint32_t CFpgaBase::GetVideoPlaybackBufferWriteNoCh0(uint32_t* n) { return queue_position(kVideoPlaybackQueue[0], kQueueWriteShift, n); }
uint32_t CFpgaBase::GetVideoPlaybackBufferWriteNoCh1(uint32_t* n) { return queue_position(kVideoPlaybackQueue[1], kQueueWriteShift, n); }
uint32_t CFpgaBase::GetAudioCaptureBufferReadNoCh0(uint32_t* n) { return queue_position(kAudioCaptureQueue[0], kQueueReadShift, n); }
uint32_t CFpgaBase::GetAudioCaptureBufferReadNoCh1(uint32_t* n) { return queue_position(kAudioCaptureQueue[1], kQueueReadShift, n); }
uint32_t CFpgaBase::GetAudioCaptureBufferWriteNoCh0(uint32_t* n) { return queue_position(kAudioCaptureQueue[0], kQueueWriteShift, n); }
uint32_t CFpgaBase::GetAudioCaptureBufferWriteNoCh1(uint32_t* n) { return queue_position(kAudioCaptureQueue[1], kQueueWriteShift, n); }
uint32_t CFpgaBase::GetAudioPlaybackBufferReadNoCh0(uint32_t* n) { return queue_position(kAudioPlaybackQueue[0], kQueueReadShift, n); }
uint32_t CFpgaBase::GetAudioPlaybackBufferReadNoCh1(uint32_t* n) { return queue_position(kAudioPlaybackQueue[1], kQueueReadShift, n); }
uint32_t CFpgaBase::GetAudioPlaybackBufferWriteNoCh0(uint32_t* n) { return queue_position(kAudioPlaybackQueue[0], kQueueWriteShift, n); }
uint32_t CFpgaBase::GetAudioPlaybackBufferWriteNoCh1(uint32_t* n) { return queue_position(kAudioPlaybackQueue[1], kQueueWriteShift, n); }

uint32_t CFpgaBase::GetVideoCaptureBufferCountCh0(uint32_t* c) { return filled_count(kVideoCaptureQueue[0], c); }
uint32_t CFpgaBase::GetVideoCaptureBufferCountCh1(uint32_t* c) { return filled_count(kVideoCaptureQueue[1], c); }
uint32_t CFpgaBase::GetAudioCaptureBufferCountCh0(uint32_t* c) { return filled_count(kAudioCaptureQueue[0], c); }
uint32_t CFpgaBase::GetAudioCaptureBufferCountCh1(uint32_t* c) { return filled_count(kAudioCaptureQueue[1], c); }
// Playback queues go through free_count instead, so 8 here means an empty queue, while 8 from a
// capture count means a full one.
uint32_t CFpgaBase::GetVideoPlaybackFreeBufferCountCh0(uint32_t* c) { return free_count(kVideoPlaybackQueue[0], c); }
uint32_t CFpgaBase::GetVideoPlaybackFreeBufferCountCh1(uint32_t* c) { return free_count(kVideoPlaybackQueue[1], c); }
uint32_t CFpgaBase::GetAudioPlaybackFreeBufferCountCh0(uint32_t* c) { return free_count(kAudioPlaybackQueue[0], c); }
uint32_t CFpgaBase::GetAudioPlaybackFreeBufferCountCh1(uint32_t* c) { return free_count(kAudioPlaybackQueue[1], c); }

uint32_t CFpgaBase::GetVideoCaptureBufferTimeStampCh0(uint32_t index, uint64_t* stamp) {
  return buffer_stamp(kVideoCaptureStampLow, kVideoCaptureStampHigh, 0, index, stamp);
}
// Same low register table, but unscaled and without the high half: the caller gets card units of
// 10 us, which wrap after about 11.9 hours.
uint32_t CFpgaBase::GetVideoCaptureBufferTimeStampCh0(uint32_t index, uint32_t* value) {
  return buffer_stamp_raw(kVideoCaptureStampLow, 0, index, value);
}
uint32_t CFpgaBase::GetVideoCaptureBufferTimeStampCh1(uint32_t index, uint64_t* stamp) {
  return buffer_stamp(kVideoCaptureStampLow, kVideoCaptureStampHigh, 1, index, stamp);
}
uint32_t CFpgaBase::GetVideoCaptureBufferTimeStampCh1(uint32_t index, uint32_t* value) {
  return buffer_stamp_raw(kVideoCaptureStampLow, 1, index, value);
}
uint32_t CFpgaBase::GetAudioCaptureBufferTimeStampCh0(uint32_t index, uint64_t* stamp) {
  return buffer_stamp(kAudioCaptureStampLow, kAudioCaptureStampHigh, 0, index, stamp);
}
uint32_t CFpgaBase::GetAudioCaptureBufferTimeStampCh0(uint32_t index, uint32_t* value) {
  return buffer_stamp_raw(kAudioCaptureStampLow, 0, index, value);
}
uint32_t CFpgaBase::GetAudioCaptureBufferTimeStampCh1(uint32_t index, uint64_t* stamp) {
  return buffer_stamp(kAudioCaptureStampLow, kAudioCaptureStampHigh, 1, index, stamp);
}
uint32_t CFpgaBase::GetAudioCaptureBufferTimeStampCh1(uint32_t index, uint32_t* value) {
  return buffer_stamp_raw(kAudioCaptureStampLow, 1, index, value);
}

// The frame-begin times are card-wide: both channels read the same pair.
uint32_t CFpgaBase::GetVideoPlaybackFrameBeginTimeStampCh0(uint64_t* stamp) {
  return stamp_pair(kVideoPlaybackBeginLow, kVideoPlaybackBeginHigh, stamp);
}
uint32_t CFpgaBase::GetVideoPlaybackFrameBeginTimeStampCh1(uint64_t* stamp) {
  return stamp_pair(kVideoPlaybackBeginLow, kVideoPlaybackBeginHigh, stamp);
}
uint32_t CFpgaBase::GetAudioPlaybackFrameBeginTimeStampCh0(uint64_t* stamp) {
  return stamp_pair(kAudioPlaybackBeginLow, kAudioPlaybackBeginHigh, stamp);
}
uint32_t CFpgaBase::GetAudioPlaybackFrameBeginTimeStampCh1(uint64_t* stamp) {
  return stamp_pair(kAudioPlaybackBeginLow, kAudioPlaybackBeginHigh, stamp);
}

uint32_t CFpgaBase::SetVideoPlaybackFrameTimeStampCh0(uint64_t stamp) {
  return frame_time(kVideoPlaybackTimeLow[0], kVideoPlaybackTimeHigh[0], stamp);
}
// Only the low register changes; the high one keeps what the last 64-bit call wrote, and the value
// is taken as card units already.
uint32_t CFpgaBase::SetVideoPlaybackFrameTimeStampCh0(uint32_t value) {
  return WriteRegister(kVideoPlaybackTimeLow[0], &value);
}
uint32_t CFpgaBase::SetVideoPlaybackFrameTimeStampCh1(uint64_t stamp) {
  return frame_time(kVideoPlaybackTimeLow[1], kVideoPlaybackTimeHigh[1], stamp);
}
uint32_t CFpgaBase::SetVideoPlaybackFrameTimeStampCh1(uint32_t value) {
  return WriteRegister(kVideoPlaybackTimeLow[1], &value);
}
uint32_t CFpgaBase::SetAudioPlaybackFrameTimeStampCh0(uint64_t stamp) {
  return frame_time(kAudioPlaybackTimeLow[0], kAudioPlaybackTimeHigh[0], stamp);
}
uint32_t CFpgaBase::SetAudioPlaybackFrameTimeStampCh0(uint32_t value) {
  return WriteRegister(kAudioPlaybackTimeLow[0], &value);
}
uint32_t CFpgaBase::SetAudioPlaybackFrameTimeStampCh1(uint64_t stamp) {
  return frame_time(kAudioPlaybackTimeLow[1], kAudioPlaybackTimeHigh[1], stamp);
}
uint32_t CFpgaBase::SetAudioPlaybackFrameTimeStampCh1(uint32_t value) {
  return WriteRegister(kAudioPlaybackTimeLow[1], &value);
}

// One index register serves both channels.
uint32_t CFpgaBase::SetAudioPlaybackBufferIndexCh0(uint32_t index) {
  // A call for one channel replaces the index set for the other.
  return WriteRegister(kAudioPlaybackBufferIndex, &index);
}
uint32_t CFpgaBase::SetAudioPlaybackBufferIndexCh1(uint32_t index) {
  return WriteRegister(kAudioPlaybackBufferIndex, &index);
}

// One call makes one 0-1-0 pulse, so repeating a call that succeeded requests a second step.
uint32_t CFpgaBase::AdvanceVideoCaptureBufferCh0() { return pulse_control_bit(kVideoCaptureAdvance[0]); }
uint32_t CFpgaBase::AdvanceVideoCaptureBufferCh1() { return pulse_control_bit(kVideoCaptureAdvance[1]); }
// No check for a full or empty queue is made before the pulse; that is left to the caller.
uint32_t CFpgaBase::AdvanceVideoPlaybackBufferCh0() { return pulse_control_bit(kVideoPlaybackAdvance[0]); }
uint32_t CFpgaBase::AdvanceVideoPlaybackBufferCh1() { return pulse_control_bit(kVideoPlaybackAdvance[1]); }
uint32_t CFpgaBase::AdvanceAudioCaptureBufferCh0() { return pulse_control_bit(kAudioCaptureAdvance[0]); }
uint32_t CFpgaBase::AdvanceAudioCaptureBufferCh1() { return pulse_control_bit(kAudioCaptureAdvance[1]); }
uint32_t CFpgaBase::AdvanceAudioPlaybackBufferCh0() { return pulse_control_bit(kAudioPlaybackAdvance[0]); }
uint32_t CFpgaBase::AdvanceAudioPlaybackBufferCh1() { return pulse_control_bit(kAudioPlaybackAdvance[1]); }

}  // namespace iosdk
