/*
 * Controls the video and audio buffer banks of the card through register bits, and reads their
 * state from status words. Each bank is described by a Bank record, which lets a few helpers serve
 * capture and playback alike: pulse_bit for commands, status_bit and status_number for state,
 * bank_stamp and write_time for times. Card time counts in 10 us units and is scaled by 100 at
 * this boundary, so callers see 100 ns units. The frame-begin stamp also keeps history between
 * calls, under m_csStamp, to notice jumps of the card clock.
 */
#include "IOApi/Families/Xilinx/CXilinxFpga.h"

#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

using namespace xilinx_regs;

namespace {

constexpr uint32_t kTimeScale = 100;  // card units of 10 us to 100 ns
constexpr uint32_t kTestRounds = 10000;
constexpr uint32_t kTestPatternA = 0x55AA55AA;
constexpr uint32_t kTestPatternB = 0xAA55AA55;
constexpr uint32_t kFrameBeginAttempts = 5;
// The high word of the card time is expected to fit in ten bits.
constexpr uint32_t kStampHighLimit = 0x3FF;
constexpr int64_t kCardOffsetToleranceMs = 200;
constexpr int64_t kLateFrameLow = 3200000;    // eight 40 ms periods
constexpr int64_t kLateFrameHigh = 10000000;  // one second
const char kTryName[] = "CXilinxFpga::try_GetVideoPlaybackFrameBeginTimeStamp";

// SDI payload picture-rate codes to IoVideoMode, for the 1080-line and 720p standards.
struct RateMode {
  uint32_t rate;
  uint32_t progressive;
  uint32_t interlaced;
};
// Equal numbers in a row mean that the scan type makes no difference for that rate. Rates without
// a row, such as 4 and 8, are reported as unknown.
constexpr RateMode k1080Modes[] = {{2, 37, 37}, {3, 36, 36}, {5, 30, 31},  {6, 35, 33},
                                   {7, 34, 32}, {9, 42, 42}, {10, 43, 43}, {11, 44, 44}};
constexpr RateMode k720Modes[] = {{3, 10, 10}, {5, 11, 11}, {6, 13, 13}, {7, 12, 12},
                                  {9, 14, 14}, {10, 16, 16}, {11, 15, 15}};

// When no row matches, mode is left as it was and the answer is false.
template <size_t N>
bool find_mode(const RateMode (&table)[N], uint32_t rate, bool interlaced, uint32_t* mode) {
  for (const RateMode& m : table) {
    if (m.rate != rate) continue;
    *mode = interlaced ? m.interlaced : m.progressive;
    return true;
  }
  return false;
}

}  // namespace

CXilinxFpga::CXilinxFpga(CXilinxCardDevice* device, CCardLockSet* lockSet)
    : CWindowFpga(device, lockSet), m_pXilinxDevice(device) {}

CXilinxFpga::~CXilinxFpga() {}

// ---------------------------------------------------------------- primitives

uint32_t CXilinxFpga::status_bit(uint32_t reg, uint32_t bit) {
  // Starts at 0, so the answer is 0 if the read delivers nothing.
  uint32_t value = 0;
  GetRegisterBit(reg, bit, &value);
  return value;
}

// Read and write numbers share one status word; the shift picks which of them is cut out.
uint32_t CXilinxFpga::status_number(uint32_t reg, uint32_t shift, uint32_t* number) {
  uint32_t word = 0;
  ReadRegister(reg, &word);
  *number = (word >> shift) & kBufferNoMask;
  return 1;
}

// The first write makes sure that the bit is low, so setting it gives a rising edge even if it had
// been left high. The last write leaves it ready for the next pulse.
uint32_t CXilinxFpga::pulse_bit(uint32_t reg, uint32_t bit) {
  SetRegisterBit(reg, bit, 0);
  SetRegisterBit(reg, bit, 1);
  SetRegisterBit(reg, bit, 0);
  return 1;
}

// ---------------------------------------------------------------- root operations

uint32_t CXilinxFpga::GetFpgaStatusWord(uint32_t* value) {
  ReadRegister(kStatusWord, value);
  return 1;
}

uint32_t CXilinxFpga::SetLinePhase(uint32_t phase) {
  WriteRegister(kLinePhase, &phase);
  return 1;
}

uint32_t CXilinxFpga::SetFieldPhase(uint32_t phase) {
  WriteRegister(kFieldPhase, &phase);
  return 1;
}

uint32_t CXilinxFpga::WriteOptionRegister30(uint32_t value) {
  WriteRegister(kOption, &value);
  return 1;
}

uint32_t CXilinxFpga::SetControlABit3() { return SetRegisterBit(kVideoPlayback.control, kOverlayBit, 1); }
uint32_t CXilinxFpga::ClearControlABit3() { return SetRegisterBit(kVideoPlayback.control, kOverlayBit, 0); }

uint32_t CXilinxFpga::GetFpgaVersion(uint32_t* version) {
  ReadRegister(kFpgaVersion, version);
  // Keeps the version for later decisions; SelectAddressWindow depends on this side effect.
  m_uiFpgaVersion = *version;
  return 1;
}

uint32_t CXilinxFpga::GetCardType(uint32_t* type) {
  ReadRegister(kCardType, type);
  m_uiCardType = *type;
  return 1;
}

uint32_t CXilinxFpga::StopVideoCapture(uint32_t) {
  return SetRegisterBit(gated(kVideoCapture.control, kVideoCapture.enable), kEnableBit, 0);
}
uint32_t CXilinxFpga::StartVideoCapture(uint32_t) {
  return SetRegisterBit(gated(kVideoCapture.control, kVideoCapture.enable), kEnableBit, 1);
}
uint32_t CXilinxFpga::StopAudioCapture(uint32_t) {
  // The audio start and stop methods always answer 1, while the video ones pass on the result of
  // the register write.
  SetRegisterBit(gated(kAudioCapture.control, kAudioCapture.enable), kEnableBit, 0);
  return 1;
}
uint32_t CXilinxFpga::StartAudioCapture(uint32_t) {
  SetRegisterBit(gated(kAudioCapture.control, kAudioCapture.enable), kEnableBit, 1);
  return 1;
}

// Unlike pulse_bit, a flush does not clear the bit first; it sets it and then clears it.
uint32_t CXilinxFpga::FlushAudioPlaybackBuffer(uint32_t) {
  SetRegisterBit(kAudioPlayback.control, kAdvanceOrFlushBit, 1);
  SetRegisterBit(kAudioPlayback.control, kAdvanceOrFlushBit, 0);
  return 1;
}
uint32_t CXilinxFpga::FlushVideoPlaybackBuffer(uint32_t) {
  SetRegisterBit(kVideoPlayback.control, kAdvanceOrFlushBit, 1);
  SetRegisterBit(kVideoPlayback.control, kAdvanceOrFlushBit, 0);
  return 1;
}

uint32_t CXilinxFpga::IsAudioCaptureBufferFull(uint32_t) { return status_bit(kAudioCapture.status, kFullBit); }
uint32_t CXilinxFpga::IsAudioCaptureBufferEmpty(uint32_t) { return status_bit(kAudioCapture.status, kEmptyBit); }
uint32_t CXilinxFpga::IsAudioPlaybackBufferFull(uint32_t) { return status_bit(kAudioPlayback.status, kFullBit); }
uint32_t CXilinxFpga::IsAudioPlaybackBufferEmpty(uint32_t) { return status_bit(kAudioPlayback.status, kEmptyBit); }
uint32_t CXilinxFpga::IsVideoCaptureBufferFull(uint32_t) { return status_bit(kVideoCapture.status, kFullBit); }
uint32_t CXilinxFpga::IsVideoCaptureBufferEmpty(uint32_t) { return status_bit(kVideoCapture.status, kEmptyBit); }
uint32_t CXilinxFpga::IsVideoPlaybackBufferFull(uint32_t) { return status_bit(kVideoPlayback.status, kFullBit); }
uint32_t CXilinxFpga::IsVideoPlaybackBufferEmpty(uint32_t) { return status_bit(kVideoPlayback.status, kEmptyBit); }

uint32_t CXilinxFpga::LockVideoCaptureBuffer(uint32_t) {
  // The same bit position means lock on a capture bank and advance on a playback bank. A lock only
  // sets it, while an advance pulses it.
  return SetRegisterBit(gated(kVideoCapture.control, kVideoCapture.pulse), kLockOrAdvanceBit, 1);
}

uint32_t CXilinxFpga::GetVideoCaptureBufferFlag(uint32_t) {
  // Without hardware the lock counts as granted, so a caller that waits for the flag does not
  // hang.
  if (m_uiXilinxNoHardware) return 1;
  return status_bit(kVideoCapture.status, kLockFlagBit);
}

uint32_t CXilinxFpga::GetVideoCaptureBufferReadNo(uint32_t* n, uint32_t) {
  return status_number(kVideoCapture.status, kReadNoShift, n);
}

uint32_t CXilinxFpga::bank_stamp(const Bank& bank, uint32_t index, uint64_t* stamp) {
  // Beyond the last buffer the offset would reach other registers, so the index is refused and
  // stamp keeps its value.
  if (index >= kBuffers) return 0;
  uint32_t low = 0;
  uint32_t high = 0;
  // Each buffer has its own pair of time registers, 4 bytes apart in each row. A high word of 0
  // and a low word of 100,000 give 10,000,000, which is one second in 100 ns units. The time
  // origin is not added here.
  ReadRegister(bank.time_high + 4 * index, &high);
  ReadRegister(bank.time_low + 4 * index, &low);
  *stamp = (static_cast<uint64_t>(high) << 32 | low) * kTimeScale;
  return 1;
}

uint32_t CXilinxFpga::GetVideoCaptureBufferTimeStamp(uint32_t index, uint64_t* stamp, uint32_t) {
  return bank_stamp(kVideoCapture, index, stamp);
}

uint32_t CXilinxFpga::AdvanceVideoCaptureBuffer(uint32_t) {
  // On a capture bank this bit position advances the buffer; on a playback bank the flush methods
  // use it.
  return pulse_bit(gated(kVideoCapture.control, kVideoCapture.pulse), kAdvanceOrFlushBit);
}

uint32_t CXilinxFpga::GetVideoPlaybackBufferReadNo(uint32_t* n, uint32_t) {
  return status_number(kVideoPlayback.status, kReadNoShift, n);
}
uint32_t CXilinxFpga::GetVideoPlaybackBufferWriteNo(uint32_t* n, uint32_t) {
  return status_number(kVideoPlayback.status, kWriteNoShift, n);
}

uint32_t CXilinxFpga::write_time(const Bank& bank, int64_t time) {
  // The inverse of the scaling in bank_stamp. The division drops what is below 10 us: 10,000,050
  // becomes 100,000 card units.
  const int64_t q = time / static_cast<int64_t>(kTimeScale);
  uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(q) >> 32);
  uint32_t low = static_cast<uint32_t>(q);
  WriteRegister(bank.time_high, &high);
  WriteRegister(bank.time_low, &low);
  return 1;
}

uint32_t CXilinxFpga::SetVideoPlaybackFrameTimeStamp(uint64_t time, uint32_t) {
  // Takes the origin off, so that a time based on GetVideoPlaybackFrameBeginTimeStamp, which adds
  // it, returns to the card's own clock.
  return write_time(kVideoPlayback, static_cast<int64_t>(time) - m_llTimeOrigin);
}

uint32_t CXilinxFpga::AdvanceVideoPlaybackBuffer(uint32_t) {
  return pulse_bit(gated(kVideoPlayback.control, kVideoPlayback.pulse), kLockOrAdvanceBit);
}

uint32_t CXilinxFpga::LockAudioCaptureBuffer(uint32_t) {
  SetRegisterBit(gated(kAudioCapture.control, kAudioCapture.pulse), kLockOrAdvanceBit, 1);
  return 1;
}

uint32_t CXilinxFpga::GetAudioCaptureBufferFlag(uint32_t) { return status_bit(kAudioCapture.status, kLockFlagBit); }

uint32_t CXilinxFpga::GetAudioCaptureBufferReadNo(uint32_t* n, uint32_t) {
  return status_number(kAudioCapture.status, kReadNoShift, n);
}

uint32_t CXilinxFpga::GetAudioCaptureBufferTimeStamp(uint32_t index, uint64_t* stamp, uint32_t) {
  return bank_stamp(kAudioCapture, index, stamp);
}

uint32_t CXilinxFpga::AdvanceAudioCaptureBuffer(uint32_t) {
  return pulse_bit(gated(kAudioCapture.control, kAudioCapture.pulse), kAdvanceOrFlushBit);
}

uint32_t CXilinxFpga::GetAudioPlaybackBufferReadNo(uint32_t* n, uint32_t) {
  return status_number(kAudioPlayback.status, kReadNoShift, n);
}
uint32_t CXilinxFpga::GetAudioPlaybackBufferWriteNo(uint32_t* n, uint32_t) {
  return status_number(kAudioPlayback.status, kWriteNoShift, n);
}

uint32_t CXilinxFpga::SetAudioPlaybackFrameTimeStamp(uint64_t time, uint32_t) {
  // Audio times are written on the card's clock as they are: no origin is subtracted, unlike the
  // video stamp.
  return write_time(kAudioPlayback, static_cast<int64_t>(time));
}

uint32_t CXilinxFpga::AdvanceAudioPlaybackBuffer(uint32_t) {
  return pulse_bit(gated(kAudioPlayback.control, kAudioPlayback.pulse), kLockOrAdvanceBit);
}

// ---------------------------------------------------------------- frame-begin time stamp

uint32_t CXilinxFpga::GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp, uint32_t) {
  // Held over all attempts, because each one reads and replaces the last frame begin and the last
  // clock offset.
  m_csStamp.Lock();
  uint32_t result = 0;
  uint64_t value = 0;
  // An attempt fails only when the card clock has jumped against the system clock, and it then
  // takes the new offset as its base. The next attempt measures from there, so one jump normally
  // costs one retry. If all five fail, the caller still gets the last value, with result 0.
  for (uint32_t attempt = 0; attempt < kFrameBeginAttempts && !result; attempt++) {
    value = 0;
    result = try_GetVideoPlaybackFrameBeginTimeStamp(&value);
  }
  *stamp = value;
  m_csStamp.Unlock();
  return result;
}

uint32_t CXilinxFpga::try_GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp) {
  uint32_t result = 1;
  // Latching comes before the two reads, so that the high and low words belong to the same moment.
  // Without it a carry between the reads could give a time that is far off.
  LatchCardTime(0);
  uint32_t high = 0;
  uint32_t low = 0;
  ReadRegister(kCardTimeHigh, &high);
  ReadRegister(kCardTimeLow, &low);
  if (high > kStampHighLimit) {
    g_SdkLogger.WriteFormat("%s Error0:  ulTimeStamp_High 0x%08x, ulTimeStamp_Low 0x%08x", kTryName, high, low);
    // Bits above the tenth are logged and dropped; this alone does not fail the attempt.
    high &= kStampHighLimit;
  }
  const int64_t value = static_cast<int64_t>((static_cast<uint64_t>(high) << 32 | low) * kTimeScale) + m_llTimeOrigin;
  if (m_llLastFrameBegin == 0) m_llLastFrameBegin = value;
  // Card time in milliseconds minus the system tick count. The difference stays nearly constant
  // while both clocks run evenly. When the 32-bit tick count wraps, it changes at once and is
  // treated like a clock jump.
  const int64_t offset = value / 10000 - static_cast<int64_t>(GetTickCount());
  // Zero stands for no offset yet, so the first call sets the base and finds no drift.
  if (m_llLastCardOffset == 0) m_llLastCardOffset = offset;
  const int64_t drift = offset - m_llLastCardOffset;
  if (drift > kCardOffsetToleranceMs || drift < -kCardOffsetToleranceMs) {
    g_SdkLogger.WriteFormat("\n card time check ERROR!  %d  0x%llx\n", static_cast<int>(drift),
                            static_cast<unsigned long long>(value));
    // Moves the base to the new offset. With a drift of 250 ms this attempt fails, and the next
    // one measures about 0 and succeeds.
    m_llLastCardOffset = offset;
    result = 0;
  }
  const int64_t step = value - m_llLastFrameBegin;
  // A step between 320 ms and one second is logged as a late frame. Longer steps are taken as
  // pauses between uses and are not logged. The result does not change in either case.
  if (step > kLateFrameLow && step < kLateFrameHigh) {
    g_SdkLogger.WriteFormat("%s Error:last 0x%llx, cur 0x%llx,cur-last=0x%llx", kTryName,
                            static_cast<unsigned long long>(m_llLastFrameBegin), static_cast<unsigned long long>(value),
                            static_cast<unsigned long long>(step));
  }
  // A time running backwards is logged too, but does not fail the attempt.
  if (value < m_llLastFrameBegin) {
    g_SdkLogger.WriteFormat("%s Error2:last 0x%llx, cur 0x%llx,cur-last=0x%llx", kTryName,
                            static_cast<unsigned long long>(m_llLastFrameBegin), static_cast<unsigned long long>(value),
                            static_cast<unsigned long long>(step));
  }
  // Updated even when the attempt failed, so the next step is measured from the newest reading.
  m_llLastFrameBegin = value;
  *stamp = static_cast<uint64_t>(value);
  return result;
}

// ---------------------------------------------------------------- own operations

uint32_t CXilinxFpga::ResetCardLogic(uint32_t) { return pulse_bit(kGlobalControl, kResetBit); }

uint32_t CXilinxFpga::SetCaptureModeRegister(uint32_t, uint32_t value) {
  return SetRegisterBit(kCaptureModeRegister, kModeBit, value);
}
uint32_t CXilinxFpga::GetCaptureModeRegister(uint32_t, uint32_t* value) {
  return GetRegisterBit(kCaptureModeRegister, kModeBit, value);
}
uint32_t CXilinxFpga::SetPlaybackModeRegister(uint32_t, uint32_t value) {
  return SetRegisterBit(kPlaybackModeRegister, kModeBit, value);
}
uint32_t CXilinxFpga::GetPlaybackModeRegister(uint32_t, uint32_t* value) {
  return GetRegisterBit(kPlaybackModeRegister, kModeBit, value);
}

// Reads back the enable bit that StartVideoCapture and StopVideoCapture write, so it tells what
// was asked for and not whether frames arrive.
uint32_t CXilinxFpga::GetCaptureChannelState(uint32_t) {
  return status_bit(gated(kVideoCapture.control, kVideoCapture.enable), kEnableBit);
}
uint32_t CXilinxFpga::DisableVideoOutput(uint32_t) {
  return SetRegisterBit(gated(kVideoPlayback.control, kVideoPlayback.enable), kEnableBit, 0);
}
uint32_t CXilinxFpga::EnableVideoOutput(uint32_t) {
  return SetRegisterBit(gated(kVideoPlayback.control, kVideoPlayback.enable), kEnableBit, 1);
}
uint32_t CXilinxFpga::GetAudioCaptureChannelState(uint32_t) {
  return status_bit(gated(kAudioCapture.control, kAudioCapture.enable), kEnableBit);
}
uint32_t CXilinxFpga::DisableAudioOutput(uint32_t) { return SetRegisterBit(kAudioPlayback.control, kEnableBit, 0); }
uint32_t CXilinxFpga::EnableAudioOutput(uint32_t) { return SetRegisterBit(kAudioPlayback.control, kEnableBit, 1); }

uint32_t CXilinxFpga::playback_count(const Bank& bank, uint32_t* count) {
  uint32_t r = 0;
  uint32_t w = 0;
  status_number(bank.status, kReadNoShift, &r);
  status_number(bank.status, kWriteNoShift, &w);
  // Equal numbers occur both when the ring is empty and when it is full, so the status flags
  // decide. If neither flag is set, count keeps the caller's value; if both are, full wins because
  // it is tested last.
  if (w == r) {
    uint32_t status = 0;
    ReadRegister(bank.status, &status);
    if (status >> kEmptyBit & 1u) *count = 0;
    if (status >> kFullBit & 1u) *count = kBuffers;
  } else if (w > r) {
    *count = w - r;
  } else {
    *count = w + kBuffers - r;
  }
  return 1;
}

uint32_t CXilinxFpga::GetVideoPlaybackBufferCount(uint32_t* count, uint32_t) {
  return playback_count(kVideoPlayback, count);
}
uint32_t CXilinxFpga::GetAudioPlaybackBufferCount(uint32_t* count, uint32_t) {
  return playback_count(kAudioPlayback, count);
}

// Writes two complementary patterns in turn to the scratch register, so every bit is checked as 0
// and as 1. A mismatch does not end the test: each one opens a message box and the remaining
// rounds still run.
uint32_t CXilinxFpga::TestFpgaRegisters() {
  uint32_t saved = 0;
  ReadRegister(kScratch, &saved);
  uint32_t result = 1;
  for (uint32_t round = 0; round < kTestRounds; round++) {
    uint32_t pattern = kTestPatternA;
    WriteRegister(kScratch, &pattern);
    // Preset to the other pattern, so a read that delivers nothing counts as a mismatch.
    uint32_t read = kTestPatternB;
    ReadRegister(kScratch, &read);
    if (read != kTestPatternA) {
      CString text;
      text.Format(u"read = %08x,  write = 0x55aa55aa", read);
      AfxMessageBox(text);
      result = 0;
    }
    pattern = kTestPatternB;
    WriteRegister(kScratch, &pattern);
    read = kTestPatternA;
    ReadRegister(kScratch, &read);
    if (read != kTestPatternB) {
      CString text;
      text.Format(u"read = %08x,  write = 0xaa55aa55", read);
      AfxMessageBox(text);
      result = 0;
    }
  }
  // Puts back what the scratch register held before the test.
  WriteRegister(kScratch, &saved);
  return result;
}

uint32_t CXilinxFpga::LatchCardTime(uint32_t) {
  // The latch bit stays high after a call, so it has to be cleared first to give the next latch
  // its rising edge.
  SetRegisterBit(kGlobalControl, kTimeLatchBit, 0);
  SetRegisterBit(kGlobalControl, kTimeLatchBit, 1);
  return 1;
}

uint32_t CXilinxFpga::SelectAddressWindow(uint32_t window) {
  uint32_t version = 0;
  // Called for its side effect: it refreshes m_uiFpgaVersion, which decides the order of the
  // window bits.
  GetFpgaVersion(&version);
  const bool swapped = m_uiFpgaVersion >= kWindowSwapVersion;
  uint32_t word = 0;
  ReadRegister(kGlobalControl, &word);
  // Both window bits are cleared in the copy and the register is written once, so the card never
  // sees a window in between. The other control bits keep their values.
  word &= ~(1u << kWindowLowBit | 1u << kWindowHighBit);
  switch (window) {
    case 0:
      break;
    case 1:
      // From kWindowSwapVersion on the two bits have changed places: window 1 sets the low bit
      // there and the high bit on earlier versions. Window 2 is the reverse, while windows 0 and 3
      // are the same on both.
      word |= 1u << (swapped ? kWindowLowBit : kWindowHighBit);
      break;
    case 2:
      word |= 1u << (swapped ? kWindowHighBit : kWindowLowBit);
      break;
    case 3:
      word |= 1u << kWindowLowBit | 1u << kWindowHighBit;
      break;
    default:
      // An unknown window leaves the register unwritten but still answers 1.
      return 1;
  }
  WriteRegister(kGlobalControl, &word);
  return 1;
}

uint32_t CXilinxFpga::SetLoopBackMode(uint8_t flag) {
  // The output is off while the path is switched. It is on afterwards even if it was off before
  // the call.
  DisableVideoOutput(0);
  const uint32_t result = SetRegisterBit(kLoopBack, kLoopBackBit, flag != 0 ? 1 : 0);
  EnableVideoOutput(0);
  return result;
}

uint32_t CXilinxFpga::GetLoopBackMode(uint8_t* flag) {
  uint32_t bit = 0;
  const uint32_t result = GetRegisterBit(kLoopBack, kLoopBackBit, &bit);
  *flag = bit ? 1 : 0;
  return result;
}

uint32_t CXilinxFpga::WriteFpgaRegister(uint32_t reg, uint32_t* value) { return WriteRegister(reg, value); }
uint32_t CXilinxFpga::ReadFpgaRegister(uint32_t reg, uint32_t* value) { return ReadRegister(reg, value); }

uint32_t CXilinxFpga::GetSDIInputVideoMode(uint32_t* mode) { return decode_sdi_status(kSdiStatus, mode); }

// Bit 7 tells that a signal is locked, bits 8-11 give the standard, bits 12-15 the rate, and bit
// 16 is set for progressive. 0x00005080 is thus a locked 1080-line signal with rate 5, interlaced,
// and gives mode 31; 0x00015080 gives 30. Without lock, or with an unknown standard or rate, the
// answer is 0 and mode is not touched.
uint32_t CXilinxFpga::decode_sdi_status(uint32_t reg, uint32_t* mode) {
  uint32_t status = 0;
  ReadRegister(reg, &status);
  if (!(status >> 7 & 1u)) return 0;
  const uint32_t standard = status >> 8 & 0xF;
  const uint32_t rate = status >> 12 & 0xF;
  const bool interlaced = !(status >> 16 & 1u);
  switch (standard) {
    case 0:
      return find_mode(k1080Modes, rate, interlaced, mode) ? 1 : 0;
    case 1:
      return find_mode(k720Modes, rate, interlaced, mode) ? 1 : 0;
    // Standards 8 and 9 each stand for a single mode, so their rate and scan bits are ignored.
    case 8:
      *mode = 0;
      return 1;
    case 9:
      *mode = 1;
      return 1;
    default:
      return 0;
  }
}

}  // namespace iosdk
