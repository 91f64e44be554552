// CA7Fpga: channel memory layout, stream enables, buffer rings, time stamps and DMA engines.
#include "IOApi/Families/A7/CA7Fpga.h"

#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7FpgaRegisters.h"

namespace iosdk {

using namespace a7_reg;
namespace fa = fpga_addr;

namespace {

// Address-map entries of the ring blocks.
constexpr uint32_t kVideoCaptureEnable = 193;
// The entry holds a bit position, like the Enable, Advance, Flush, Load and SizeShift entries.
// These are resolved with entry() and not reg(), because the bit is the same for each channel and
// only the register moves by the stride.
constexpr uint32_t kVideoCaptureRequest = 198;
constexpr uint32_t kVideoCaptureAdvance = 199;
constexpr uint32_t kVideoCaptureSizeShift = 206;
constexpr uint32_t kVideoCaptureLoad = 212;
// First of kRingBuffers consecutive entries, one address register per buffer. buffer_addresses
// adds the buffer number to it, so the entries must stay contiguous in the map; the other Address
// entries are used the same way.
constexpr uint32_t kVideoCaptureAddress = 179;
// Unlike its neighbours this names a register, which IsVideoFrameReady resolves with the video
// capture stride.
constexpr uint32_t kFrameReady = 189;
constexpr uint32_t kAudioCaptureEnable = 243;
constexpr uint32_t kAudioCaptureRequest = 244;
constexpr uint32_t kAudioCaptureAdvance = 245;
constexpr uint32_t kAudioCaptureSizeShift = 250;
constexpr uint32_t kAudioCaptureLoad = 252;
constexpr uint32_t kAudioCaptureAddress = 235;
// Low stamp word of buffer 0; the high words start at 227. Buffer 3 therefore uses entries 222 and
// 230.
constexpr uint32_t kAudioCaptureStampLow = 219;
constexpr uint32_t kAudioCaptureStampHigh = 227;
constexpr uint32_t kVideoPlaybackEnable = 90;
constexpr uint32_t kVideoPlaybackAdvance = 91;
constexpr uint32_t kVideoPlaybackFlush = 92;
constexpr uint32_t kVideoPlaybackSizeShift = 99;
constexpr uint32_t kVideoPlaybackLoad = 101;
constexpr uint32_t kVideoPlaybackAddress = 69;
// Playback has one pair of time registers per channel, so no buffer number is added to this entry.
constexpr uint32_t kVideoPlaybackTimeLow = 67;
constexpr uint32_t kVideoPlaybackTimeHigh = 68;
constexpr uint32_t kAudioPlaybackEnable = 56;
constexpr uint32_t kAudioPlaybackAdvance = 57;
constexpr uint32_t kAudioPlaybackFlush = 58;
constexpr uint32_t kAudioPlaybackSizeShift = 59;
constexpr uint32_t kAudioPlaybackLoad = 61;
constexpr uint32_t kAudioPlaybackAddress = 48;
constexpr uint32_t kAudioPlaybackTimeLow = 46;
constexpr uint32_t kAudioPlaybackTimeHigh = 47;
constexpr uint32_t kLatchPlaybackTime = 144;

// Limits the loop in GetVideoPlaybackFrameBeginTimeStamp. More than one try is useful because a
// failed one stores a new clock offset for the next to compare with.
constexpr uint32_t kFrameBeginTries = 5;
constexpr int64_t kMaxClockDriftMs = 200;
constexpr int64_t kStampJumpLow = 3200000;    // 0.32 s in 100-ns units
constexpr int64_t kStampJumpHigh = 10000000;  // 1 s
constexpr char kFrameBeginName[] = "CA7Fpga::try_GetVideoPlaybackFrameBeginTimeStamp";

}  // namespace

// ---------------------------------------------------------------- helpers

uint32_t CA7Fpga::ring_number(uint32_t statusReg, uint32_t shift, uint32_t* n) {
  // Starting from 0 gives *n a defined value even if the read stores nothing; the read result
  // itself is not passed on.
  uint32_t word = 0;
  ReadRegister(statusReg, &word);
  *n = (word >> shift) & kRingNumberMask;
  return 1;
}

uint32_t CA7Fpga::count_filled(uint32_t full, uint32_t empty, uint32_t r, uint32_t w, uint32_t ringSize,
                               uint32_t* count) {
  // The bits must decide before the numbers do: with r equal to w the subtraction gives 0, which
  // would report a full ring as empty. Otherwise the distance wraps, so with ringSize 8, r = 6 and
  // w = 1 the count is 1 + 8 - 6 = 3.
  if (full)
    *count = ringSize;
  else if (empty)
    *count = 0;
  else
    *count = w >= r ? w - r : w + ringSize - r;
  return 1;
}

// Works in the reverse order of count_filled: the two numbers come first, and the full and empty
// bits are consulted only when the numbers are equal and cannot tell the two states apart. In a
// ring of 8, r = 5 and w = 2 give 2 + 8 - 5 = 5.
uint32_t CA7Fpga::ring_of_8(uint32_t statusReg, uint32_t* count) {
  uint32_t r = 0;
  uint32_t w = 0;
  ring_number(statusReg, kRingReadShift, &r);
  ring_number(statusReg, kRingWriteShift, &w);
  if (w == r) {
    uint32_t word = 0;
    ReadRegister(statusReg, &word);
    if (word >> kRingFullBit & 1u)
      *count = kRingBuffers;
    else if (word >> kRingEmptyBit & 1u)
      *count = 0;
  } else {
    *count = w > r ? w - r : w + kRingBuffers - r;
  }
  return 1;
}

// bit := 0, 1, 0.
uint32_t CA7Fpga::pulse(uint32_t r, uint32_t bit) {
  // Clearing first makes the next write a change from 0 to 1 even if the bit had been left set.
  // The results of the three writes are dropped.
  SetRegisterBit(r, bit, 0);
  SetRegisterBit(r, bit, 1);
  SetRegisterBit(r, bit, 0);
  return 1;
}

// bit := 1, 0; the result of the second write.
uint32_t CA7Fpga::set_then_clear(uint32_t r, uint32_t bit) {
  // Unlike pulse, this does not clear the bit beforehand, so it relies on the bit being 0 on entry
  // for the set to be a change.
  SetRegisterBit(r, bit, 1);
  return SetRegisterBit(r, bit, 0);
}

// Fills the channel's address table one register at a time. With base 0x1000 and stride 0x200,
// buffer 3 gets 0x1600. The loop overwrites result on each pass, so the caller sees only the
// outcome of the last write.
uint32_t CA7Fpga::buffer_addresses(uint32_t firstEntry, uint32_t strideEntry, uint32_t base, uint32_t stride,
                                   uint32_t c) {
  uint32_t result = 0;
  for (uint32_t n = 0; n < kRingBuffers; n++) {
    uint32_t address = base + n * stride;
    result = WriteRegister(reg(firstEntry + n, strideEntry, c), &address);
  }
  return result;
}

uint32_t CA7Fpga::ring_size(uint32_t controlEntry, uint32_t strideEntry, uint32_t shiftEntry, uint32_t size,
                            uint32_t c) {
  // A field write is used instead of a whole-word write because the same control register also
  // carries the enable, advance and load bits of the ring.
  return WriteRegisterField(reg(controlEntry, strideEntry, c), size, entry(shiftEntry), kRingSizeWidth);
}

uint32_t CA7Fpga::load_ring(uint32_t controlEntry, uint32_t strideEntry, uint32_t bitEntry, uint32_t c) {
  return set_then_clear(reg(controlEntry, strideEntry, c), entry(bitEntry));
}

uint32_t CA7Fpga::capture_stamp(uint32_t lowEntry, uint32_t highEntry, uint32_t strideEntry, uint32_t n,
                                uint64_t* time, uint32_t c) {
  // n is added to map entries, so a larger value would run into the neighbouring table: n = 8
  // would turn the audio low entry 219 into 227, the first high-word entry.
  if (n >= kRingBuffers) return 0;
  uint32_t low = 0;
  uint32_t high = 0;
  // The stamp is spread over two 32-bit registers. The high word is widened before the shift,
  // since shifting a 32-bit value by 32 is undefined; high = 1 and low = 5 give 4294967301, which
  // is then multiplied by kTimeScale.
  ReadRegister(reg(lowEntry + n, strideEntry, c), &low);
  ReadRegister(reg(highEntry + n, strideEntry, c), &high);
  *time = ((static_cast<uint64_t>(high) << 32) + low) * kTimeScale;
  return 1;
}

uint32_t CA7Fpga::playback_time(uint32_t lowEntry, uint32_t highEntry, uint32_t strideEntry, uint64_t time,
                                uint32_t c) {
  // Undoes the scaling of capture_stamp. The integer division drops any remainder, so a time that
  // is not a multiple of kTimeScale is written slightly early.
  const int64_t t = static_cast<int64_t>(time) / static_cast<int64_t>(kTimeScale);
  uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32);
  uint32_t low = static_cast<uint32_t>(t);
  // The high word goes out before the low one, and the return is 1 whatever the two writes report.
  WriteRegister(reg(highEntry, strideEntry, c), &high);
  WriteRegister(reg(lowEntry, strideEntry, c), &low);
  return 1;
}

// Byte k of the status word (bits 8k..8k+7 of the value as read) is zero while engine k is idle.
uint32_t CA7Fpga::dma_idle(uint32_t statusEntry, uint32_t engine) {
  // Engines are numbered from 0 for either direction here, without the upper-half shift that
  // StartDMARead applies. A bad number or a failed read returns 0, the same answer as a busy
  // engine, so a polling caller needs its own time limit.
  if (engine >= kDmaEngines) return 0;
  uint32_t word = 0;
  if (!ReadRegister(entry(statusEntry), &word)) return 0;
  return ((word >> (8 * engine)) & kDmaIdleByteMask) == 0 ? 1 : 0;
}

// Programs one engine in a fixed order: card address, bus address, length, then the start bit.
// Each failed write ends the call with 0 before the start bit is reached, so a half-programmed
// engine is not started.
uint32_t CA7Fpga::start_dma(const char* name, uint32_t engine, uint32_t driver, uint32_t offset,
                            uint32_t cardAddress, uint32_t length) {
  // This bound protects the index into m_ullChannelBuffer. The engine number is not checked here
  // but by StartDMAWrite and StartDMARead.
  if (!m_pA7Device || driver >= CA7CardDevice::kChannelBuffers) return 0;
  const uint32_t buffer = static_cast<uint32_t>(m_pA7Device->m_ullChannelBuffer[driver]);
  // Without a buffer of the driver the card would write to bus address `offset`.
  if (buffer == 0) return 0;
  // Each engine owns a block of kDmaEngineEntries map entries, and the four used here are first to
  // first + 3. These are entry numbers, which entry() still has to turn into registers.
  const uint32_t first = fa::kDmaEngineBase + fa::kDmaEngineEntries * engine;
  uint32_t word = cardAddress;
  if (!WriteRegister(entry(first), &word)) return 0;
  word = buffer + offset;
  if (!WriteRegister(entry(first + 1), &word)) return 0;
  if (length == 0) {
    // The remainder turns the shifted numbers of a read back into those the caller passed: read
    // engine 1 arrives as kDmaEngines + 1 and is logged as 1.
    g_SdkLogger.WriteFormat("%s dma_size=0: DMANo=%d, DriverNo=%d, offset_inside=%d, dev_addr=%d \n", name,
                            engine % kDmaEngines, driver % kDmaEngines, offset, cardAddress);
    g_SdkLogger.WriteFormat("%s dma_size=0: ulDevAddr=%d, ulDMAOffset=%d, ulDMALength=%d, ulStrike=%d \n", name,
                            cardAddress, offset, length, 0);
  }
  word = length;
  if (!WriteRegister(entry(first + 2), &word)) return 0;
  // Must stay the last write, because the engine has to find its addresses and length in place
  // when it starts.
  return SetRegisterBit(entry(first + 3), kDmaStartBit, 1);
}

// ---------------------------------------------------------------- layout and enables

uint32_t CA7Fpga::GetChannelMemoryLayout(ChannelCardMemoryLayout* record, uint32_t index) {
  // An index out of range or a missing device leaves *record as it was while the call still
  // returns 1, so the caller should give the record initial values.
  if (index < kChannelLayouts && m_pA7Device) *record = m_pA7Device->m_ChannelLayout[index];
  return 1;
}

uint32_t CA7Fpga::StopVideoCapture(uint32_t c) {
  // The old layout takes its bit number from a constant and only the register from the map; the
  // per-channel layout takes both from the map.
  if (!per_channel_layout()) return SetRegisterBit(entry(fa::kOldVideoCaptureEnable), kOldEnableBit, 0);
  return SetRegisterBit(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), entry(kVideoCaptureEnable), 0);
}

uint32_t CA7Fpga::StartVideoCapture(uint32_t c) {
  if (!per_channel_layout()) return SetRegisterBit(entry(fa::kOldVideoCaptureEnable), kOldEnableBit, 1);
  return SetRegisterBit(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), entry(kVideoCaptureEnable), 1);
}

uint32_t CA7Fpga::StopAudioCapture(uint32_t c) {
  if (!per_channel_layout()) return SetRegisterBit(entry(fa::kOldAudioCaptureEnable), kOldEnableBit, 0);
  return SetRegisterBit(reg(fa::kAudioCaptureControl, fa::kAudioCaptureStride, c), entry(kAudioCaptureEnable), 0);
}

uint32_t CA7Fpga::StartAudioCapture(uint32_t c) {
  if (!per_channel_layout()) return SetRegisterBit(entry(fa::kOldAudioCaptureEnable), kOldEnableBit, 1);
  return SetRegisterBit(reg(fa::kAudioCaptureControl, fa::kAudioCaptureStride, c), entry(kAudioCaptureEnable), 1);
}

uint32_t CA7Fpga::IsVideoCaptureEnabled(uint32_t c) {
  // Has to make the same layout choice as StartVideoCapture and StopVideoCapture, otherwise it
  // would report a bit that those two never write.
  if (!per_channel_layout()) return bit_of(entry(fa::kOldVideoCaptureEnable), kOldEnableBit);
  return bit_of(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), entry(kVideoCaptureEnable));
}

uint32_t CA7Fpga::IsAudioCaptureEnabled(uint32_t c) {
  if (!per_channel_layout()) return bit_of(entry(fa::kOldAudioCaptureEnable), kOldEnableBit);
  return bit_of(reg(fa::kAudioCaptureControl, fa::kAudioCaptureStride, c), entry(kAudioCaptureEnable));
}

uint32_t CA7Fpga::DisableVideoPlaybackChannel(uint32_t c) {
  return SetRegisterBit(reg(fa::kVideoPlaybackControl, fa::kVideoPlaybackStride, c), entry(kVideoPlaybackEnable), 0);
}
uint32_t CA7Fpga::EnableVideoPlaybackChannel(uint32_t c) {
  return SetRegisterBit(reg(fa::kVideoPlaybackControl, fa::kVideoPlaybackStride, c), entry(kVideoPlaybackEnable), 1);
}
uint32_t CA7Fpga::DisableAudioPlaybackChannel(uint32_t c) {
  return SetRegisterBit(reg(fa::kAudioPlaybackControl, fa::kAudioPlaybackStride, c), entry(kAudioPlaybackEnable), 0);
}
uint32_t CA7Fpga::EnableAudioPlaybackChannel(uint32_t c) {
  return SetRegisterBit(reg(fa::kAudioPlaybackControl, fa::kAudioPlaybackStride, c), entry(kAudioPlaybackEnable), 1);
}

// ---------------------------------------------------------------- ring status and numbers

uint32_t CA7Fpga::IsVideoCaptureBufferFull(uint32_t c) {
  // Full, empty, read number, write number and flag of a ring share one status word, but each
  // query reads the register anew, so two successive queries may describe different moments.
  return bit_of(reg(fa::kVideoCaptureStatus, fa::kVideoCaptureStride, c), kRingFullBit);
}
uint32_t CA7Fpga::IsVideoCaptureBufferEmpty(uint32_t c) {
  return bit_of(reg(fa::kVideoCaptureStatus, fa::kVideoCaptureStride, c), kRingEmptyBit);
}
uint32_t CA7Fpga::IsAudioCaptureBufferFull(uint32_t c) {
  return bit_of(reg(fa::kAudioCaptureStatus, fa::kAudioCaptureStride, c), kRingFullBit);
}
uint32_t CA7Fpga::IsAudioCaptureBufferEmpty(uint32_t c) {
  return bit_of(reg(fa::kAudioCaptureStatus, fa::kAudioCaptureStride, c), kRingEmptyBit);
}
uint32_t CA7Fpga::IsAudioPlaybackBufferFull(uint32_t c) {
  return bit_of(reg(fa::kAudioPlaybackStatus, fa::kAudioPlaybackStride, c), kRingFullBit);
}
uint32_t CA7Fpga::IsAudioPlaybackBufferEmpty(uint32_t c) {
  return bit_of(reg(fa::kAudioPlaybackStatus, fa::kAudioPlaybackStride, c), kRingEmptyBit);
}
uint32_t CA7Fpga::IsVideoPlaybackBufferFull(uint32_t c) {
  return bit_of(reg(fa::kVideoPlaybackStatus, fa::kVideoPlaybackStride, c), kRingFullBit);
}
uint32_t CA7Fpga::IsVideoPlaybackBufferEmpty(uint32_t c) {
  return bit_of(reg(fa::kVideoPlaybackStatus, fa::kVideoPlaybackStride, c), kRingEmptyBit);
}

uint32_t CA7Fpga::GetVideoCaptureBufferReadNo(uint32_t* n, uint32_t c) {
  return ring_number(reg(fa::kVideoCaptureStatus, fa::kVideoCaptureStride, c), kRingReadShift, n);
}
uint32_t CA7Fpga::GetVideoCaptureBufferWriteNo(uint32_t* n, uint32_t c) {
  return ring_number(reg(fa::kVideoCaptureStatus, fa::kVideoCaptureStride, c), kRingWriteShift, n);
}
uint32_t CA7Fpga::GetAudioCaptureBufferReadNo(uint32_t* n, uint32_t c) {
  return ring_number(reg(fa::kAudioCaptureStatus, fa::kAudioCaptureStride, c), kRingReadShift, n);
}
uint32_t CA7Fpga::GetAudioCaptureBufferWriteNo(uint32_t* n, uint32_t c) {
  return ring_number(reg(fa::kAudioCaptureStatus, fa::kAudioCaptureStride, c), kRingWriteShift, n);
}
uint32_t CA7Fpga::GetAudioPlaybackBufferReadNo(uint32_t* n, uint32_t c) {
  return ring_number(reg(fa::kAudioPlaybackStatus, fa::kAudioPlaybackStride, c), kRingReadShift, n);
}
uint32_t CA7Fpga::GetAudioPlaybackBufferWriteNo(uint32_t* n, uint32_t c) {
  return ring_number(reg(fa::kAudioPlaybackStatus, fa::kAudioPlaybackStride, c), kRingWriteShift, n);
}
uint32_t CA7Fpga::GetVideoPlaybackBufferReadNo(uint32_t* n, uint32_t c) {
  return ring_number(reg(fa::kVideoPlaybackStatus, fa::kVideoPlaybackStride, c), kRingReadShift, n);
}
uint32_t CA7Fpga::GetVideoPlaybackBufferWriteNo(uint32_t* n, uint32_t c) {
  return ring_number(reg(fa::kVideoPlaybackStatus, fa::kVideoPlaybackStride, c), kRingWriteShift, n);
}

uint32_t CA7Fpga::GetVideoCaptureBufferFlag(uint32_t c) {
  // Simulation answers before any register access, so a caller waiting for this flag goes on
  // without card activity. The audio flag below has no such branch.
  if (m_uiSimulation) return 1;
  return bit_of(reg(fa::kVideoCaptureStatus, fa::kVideoCaptureStride, c), kRingFlagBit);
}
uint32_t CA7Fpga::GetAudioCaptureBufferFlag(uint32_t c) {
  return bit_of(reg(fa::kAudioCaptureStatus, fa::kAudioCaptureStride, c), kRingFlagBit);
}

// The ring's own status and number operations, which the filled-count rule reads.
struct CA7Fpga::RingOperations {
  // Pointers to virtual members still dispatch at run time, so a derived class that overrides one
  // of these queries also changes the filled count.
  uint32_t (CA7Fpga::*full)(uint32_t);
  uint32_t (CA7Fpga::*empty)(uint32_t);
  uint32_t (CA7Fpga::*readNo)(uint32_t*, uint32_t);
  uint32_t (CA7Fpga::*writeNo)(uint32_t*, uint32_t);
};

uint32_t CA7Fpga::count_filled(const RingOperations& ring, uint32_t c, uint32_t ringSize, uint32_t* count) {
  const uint32_t full = (this->*ring.full)(c);
  // Empty is asked only if the ring is not full, and the numbers only if it is neither. A full
  // ring thus costs one query and a partly filled one four.
  const uint32_t empty = full ? 0 : (this->*ring.empty)(c);
  uint32_t r = 0, w = 0;
  if (!full && !empty) {
    (this->*ring.readNo)(&r, c);
    (this->*ring.writeNo)(&w, c);
  }
  return count_filled(full, empty, r, w, ringSize, count);
}

uint32_t CA7Fpga::CountFilledVideoCaptureBuffers(uint32_t c, uint32_t ringSize, uint32_t* count) {
  // The table is constexpr and static, so it is built once at compile time and the call passes
  // only a reference to it.
  static constexpr RingOperations kRing{&CA7Fpga::IsVideoCaptureBufferFull, &CA7Fpga::IsVideoCaptureBufferEmpty,
                                        &CA7Fpga::GetVideoCaptureBufferReadNo, &CA7Fpga::GetVideoCaptureBufferWriteNo};
  return count_filled(kRing, c, ringSize, count);
}
uint32_t CA7Fpga::CountFilledAudioCaptureBuffers(uint32_t c, uint32_t ringSize, uint32_t* count) {
  static constexpr RingOperations kRing{&CA7Fpga::IsAudioCaptureBufferFull, &CA7Fpga::IsAudioCaptureBufferEmpty,
                                        &CA7Fpga::GetAudioCaptureBufferReadNo, &CA7Fpga::GetAudioCaptureBufferWriteNo};
  return count_filled(kRing, c, ringSize, count);
}
uint32_t CA7Fpga::CountFilledVideoPlaybackBuffers(uint32_t c, uint32_t ringSize, uint32_t* count) {
  static constexpr RingOperations kRing{&CA7Fpga::IsVideoPlaybackBufferFull, &CA7Fpga::IsVideoPlaybackBufferEmpty,
                                        &CA7Fpga::GetVideoPlaybackBufferReadNo,
                                        &CA7Fpga::GetVideoPlaybackBufferWriteNo};
  return count_filled(kRing, c, ringSize, count);
}
uint32_t CA7Fpga::CountFilledAudioPlaybackBuffers(uint32_t c, uint32_t ringSize, uint32_t* count) {
  static constexpr RingOperations kRing{&CA7Fpga::IsAudioPlaybackBufferFull, &CA7Fpga::IsAudioPlaybackBufferEmpty,
                                        &CA7Fpga::GetAudioPlaybackBufferReadNo,
                                        &CA7Fpga::GetAudioPlaybackBufferWriteNo};
  return count_filled(kRing, c, ringSize, count);
}
uint32_t CA7Fpga::GetVideoPlaybackFilledCount(uint32_t* count, uint32_t c) {
  // The register is resolved once and handed down, so this path bypasses the virtual full, empty
  // and number queries, unlike the CountFilled methods.
  return ring_of_8(reg(fa::kVideoPlaybackStatus, fa::kVideoPlaybackStride, c), count);
}
uint32_t CA7Fpga::GetAudioPlaybackFilledCount(uint32_t* count, uint32_t c) {
  return ring_of_8(reg(fa::kAudioPlaybackStatus, fa::kAudioPlaybackStride, c), count);
}

uint32_t CA7Fpga::ReadVideoCaptureStatus(uint32_t* value, uint32_t* regNumber, uint32_t c) {
  *regNumber = reg(fa::kVideoCaptureStatus, fa::kVideoCaptureStride, c);
  // Returns the raw word together with the result of the read, so unlike ring_number this lets the
  // caller notice a failed access.
  return ReadRegister(*regNumber, value);
}
uint32_t CA7Fpga::ReadAudioCaptureStatus(uint32_t* value, uint32_t* regNumber, uint32_t c) {
  *regNumber = reg(fa::kAudioCaptureStatus, fa::kAudioCaptureStride, c);
  return ReadRegister(*regNumber, value);
}

uint32_t CA7Fpga::IsVideoFrameReady(uint32_t c, uint32_t* ready) {
  uint32_t word = 0;
  ReadRegister(reg(kFrameReady, fa::kVideoCaptureStride, c), &word);
  *ready = word >> kFrameReadyBit & 1u;
  return 1;
}

// ---------------------------------------------------------------- lock, release, advance, flush

uint32_t CA7Fpga::LockVideoCaptureBuffer(uint32_t c) {
  // Lock sets the request bit and leaves it set; only the matching Release call clears it again,
  // so the two have to be paired by the caller.
  if (!per_channel_layout()) return SetRegisterBit(entry(fa::kOldVideoCaptureRequest), kOldRequestBit, 1);
  return SetRegisterBit(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), entry(kVideoCaptureRequest), 1);
}
uint32_t CA7Fpga::ReleaseVideoCaptureBuffer(uint32_t c) {
  if (!per_channel_layout()) return SetRegisterBit(entry(fa::kOldVideoCaptureRequest), kOldRequestBit, 0);
  return SetRegisterBit(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), entry(kVideoCaptureRequest), 0);
}
uint32_t CA7Fpga::LockAudioCaptureBuffer(uint32_t c) {
  if (!per_channel_layout()) return SetRegisterBit(entry(fa::kOldAudioCaptureRequest), kOldRequestBit, 1);
  return SetRegisterBit(reg(fa::kAudioCaptureControl, fa::kAudioCaptureStride, c), entry(kAudioCaptureRequest), 1);
}
uint32_t CA7Fpga::ReleaseAudioCaptureBuffer(uint32_t c) {
  // Request and advance bits share this register in the old layout, which is why each is written
  // as a single bit.
  if (!per_channel_layout()) return SetRegisterBit(entry(fa::kOldAudioCaptureRequest), kOldRequestBit, 0);
  return SetRegisterBit(reg(fa::kAudioCaptureControl, fa::kAudioCaptureStride, c), entry(kAudioCaptureRequest), 0);
}

uint32_t CA7Fpga::AdvanceVideoCaptureBuffer(uint32_t c) {
  // One call gives one 0-1-0 sequence, so it has to be made once per finished buffer; a repeated
  // call asks for a further step.
  if (!per_channel_layout()) return pulse(entry(fa::kOldVideoCaptureRequest), kOldAdvanceBit);
  return pulse(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), entry(kVideoCaptureAdvance));
}
uint32_t CA7Fpga::AdvanceAudioCaptureBuffer(uint32_t c) {
  if (!per_channel_layout()) return pulse(entry(fa::kOldAudioCaptureRequest), kOldAdvanceBit);
  return pulse(reg(fa::kAudioCaptureControl, fa::kAudioCaptureStride, c), entry(kAudioCaptureAdvance));
}
uint32_t CA7Fpga::AdvanceVideoPlaybackBuffer(uint32_t c) {
  return pulse(reg(fa::kVideoPlaybackControl, fa::kVideoPlaybackStride, c), entry(kVideoPlaybackAdvance));
}
uint32_t CA7Fpga::AdvanceAudioPlaybackBuffer(uint32_t c) {
  return pulse(reg(fa::kAudioPlaybackControl, fa::kAudioPlaybackStride, c), entry(kAudioPlaybackAdvance));
}
uint32_t CA7Fpga::FlushAudioPlaybackBuffer(uint32_t c) {
  // The helper's result is ignored and 1 returned, whereas the ring load calls pass on the result
  // of their clearing write.
  set_then_clear(reg(fa::kAudioPlaybackControl, fa::kAudioPlaybackStride, c), entry(kAudioPlaybackFlush));
  return 1;
}
uint32_t CA7Fpga::FlushVideoPlaybackBuffer(uint32_t c) {
  set_then_clear(reg(fa::kVideoPlaybackControl, fa::kVideoPlaybackStride, c), entry(kVideoPlaybackFlush));
  return 1;
}

// ---------------------------------------------------------------- ring set-up

uint32_t CA7Fpga::SetVideoCaptureBufferAddresses(uint32_t base, uint32_t stride, uint32_t c) {
  // The first entry and the stride must belong to the same ring: the stride is what separates the
  // channels, and that of another ring would send the addresses to the wrong block.
  return buffer_addresses(kVideoCaptureAddress, fa::kVideoCaptureStride, base, stride, c);
}
uint32_t CA7Fpga::SetAudioCaptureBufferAddresses(uint32_t base, uint32_t stride, uint32_t c) {
  return buffer_addresses(kAudioCaptureAddress, fa::kAudioCaptureStride, base, stride, c);
}
uint32_t CA7Fpga::SetVideoPlaybackBufferAddresses(uint32_t base, uint32_t stride, uint32_t c) {
  return buffer_addresses(kVideoPlaybackAddress, fa::kVideoPlaybackStride, base, stride, c);
}
uint32_t CA7Fpga::SetAudioPlaybackBufferAddresses(uint32_t base, uint32_t stride, uint32_t c) {
  return buffer_addresses(kAudioPlaybackAddress, fa::kAudioPlaybackStride, base, stride, c);
}
uint32_t CA7Fpga::SetVideoCaptureRingSize(uint32_t size, uint32_t c) {
  // The size is written to the same control register that the enable and load calls use. It does
  // not change the address table, and the CountFilled methods do not read it back.
  return ring_size(fa::kVideoCaptureControl, fa::kVideoCaptureStride, kVideoCaptureSizeShift, size, c);
}
uint32_t CA7Fpga::SetAudioCaptureRingSize(uint32_t size, uint32_t c) {
  return ring_size(fa::kAudioCaptureControl, fa::kAudioCaptureStride, kAudioCaptureSizeShift, size, c);
}
uint32_t CA7Fpga::SetVideoPlaybackRingSize(uint32_t size, uint32_t c) {
  return ring_size(fa::kVideoPlaybackControl, fa::kVideoPlaybackStride, kVideoPlaybackSizeShift, size, c);
}
uint32_t CA7Fpga::SetAudioPlaybackRingSize(uint32_t size, uint32_t c) {
  return ring_size(fa::kAudioPlaybackControl, fa::kAudioPlaybackStride, kAudioPlaybackSizeShift, size, c);
}
uint32_t CA7Fpga::LoadVideoCaptureRing(uint32_t c) {
  return load_ring(fa::kVideoCaptureControl, fa::kVideoCaptureStride, kVideoCaptureLoad, c);
}
uint32_t CA7Fpga::LoadAudioCaptureRing(uint32_t c) {
  return load_ring(fa::kAudioCaptureControl, fa::kAudioCaptureStride, kAudioCaptureLoad, c);
}
uint32_t CA7Fpga::LoadVideoPlaybackRing(uint32_t c) {
  // Size and load bit are separate calls, so setting a new ring size does not by itself touch the
  // load bit.
  return load_ring(fa::kVideoPlaybackControl, fa::kVideoPlaybackStride, kVideoPlaybackLoad, c);
}
uint32_t CA7Fpga::LoadAudioPlaybackRing(uint32_t c) {
  return load_ring(fa::kAudioPlaybackControl, fa::kAudioPlaybackStride, kAudioPlaybackLoad, c);
}

// ---------------------------------------------------------------- time stamps

uint32_t CA7Fpga::GetVideoCaptureBufferTimeStamp(uint32_t n, uint64_t* time, uint32_t c) {
  // Both video stamp entries come from the shared address-map names, while the audio pair below
  // uses the constants of this file; the calculation is the same.
  return capture_stamp(fa::kVideoCaptureStampLow, fa::kVideoCaptureStampHigh, fa::kVideoCaptureStride, n, time, c);
}
uint32_t CA7Fpga::GetAudioCaptureBufferTimeStamp(uint32_t n, uint64_t* time, uint32_t c) {
  return capture_stamp(kAudioCaptureStampLow, kAudioCaptureStampHigh, fa::kAudioCaptureStride, n, time, c);
}
uint32_t CA7Fpga::SetVideoPlaybackFrameTimeStamp(uint64_t time, uint32_t c) {
  return playback_time(kVideoPlaybackTimeLow, kVideoPlaybackTimeHigh, fa::kVideoPlaybackStride, time, c);
}
uint32_t CA7Fpga::SetAudioPlaybackFrameTimeStamp(uint64_t time, uint32_t c) {
  return playback_time(kAudioPlaybackTimeLow, kAudioPlaybackTimeHigh, fa::kAudioPlaybackStride, time, c);
}

uint32_t CA7Fpga::LatchPlaybackTime() {
  // The bit is left at 1 afterwards, so it has to be cleared first to make the next latch a change
  // again. It sits in the global control register and therefore takes no channel.
  SetRegisterBit(entry(fa::kGlobalControl), entry(kLatchPlaybackTime), 0);
  SetRegisterBit(entry(fa::kGlobalControl), entry(kLatchPlaybackTime), 1);
  return 1;
}

uint32_t CA7Fpga::GetVideoPlaybackFrameBeginTimeStamp(uint64_t* time, uint32_t c) {
  CSingleLock hold(&m_csTimeStamp);
  // Constructing the CSingleLock does not acquire anything; this call does, and the destructor
  // releases it on return.
  hold.Lock();
  uint64_t stamp = 0;
  uint32_t result = 0;
  // Stops at the first attempt that returns 1. If all fail, the stamp of the last attempt is still
  // handed out, together with result 0.
  for (uint32_t attempt = 0; attempt < kFrameBeginTries && result != 1; attempt++)
    result = try_GetVideoPlaybackFrameBeginTimeStamp(&stamp, c);
  *time = stamp;
  return result;
}

// The channel is unused because the begin-time registers are resolved without a stride: callers
// read the same clock whatever channel they name.
uint32_t CA7Fpga::try_GetVideoPlaybackFrameBeginTimeStamp(uint64_t* time, uint32_t /*c*/) {
  uint32_t result = 1;
  // Has to come before the two reads, so that both halves are taken after the same latch request.
  LatchPlaybackTime();
  uint32_t high = 0;
  uint32_t low = 0;
  ReadRegister(entry(fa::kPlaybackBeginHigh), &high);
  ReadRegister(entry(fa::kPlaybackBeginLow), &low);
  // kPlaybackHighMax serves as limit and as mask. An oversized high word is logged with its raw
  // value first, then cut down and used; it does not make the attempt fail.
  if (high > kPlaybackHighMax) {
    g_SdkLogger.WriteFormat("%s Error0:  ulTimeStamp_High %d, ulTimeStamp_Low %d", kFrameBeginName, high, low);
    high &= kPlaybackHighMax;
  }
  const int64_t stamp = static_cast<int64_t>(((static_cast<uint64_t>(high) << 32) + low) * kTimeScale);
  // On the first call the stamp becomes its own predecessor, so the jump checks below see a step
  // of 0 instead of the whole card time.
  if (m_llLastPlaybackStamp == 0) m_llLastPlaybackStamp = stamp;
  // Dividing by 10000 turns 100-ns units into milliseconds, the unit of GetTickCount. That counter
  // is 32 bits wide and wraps after about 49.7 days; d then jumps by 2^32, which the drift check
  // below catches.
  const int64_t d = stamp / 10000 - static_cast<int64_t>(GetTickCount());
  if (m_llCardSystemOffset == 0) m_llCardSystemOffset = d;
  // The two comparisons cover drift in both directions. With a stored offset of 5000 ms, d = 5300
  // differs by 300, exceeds 200 and fails the attempt.
  if (d - m_llCardSystemOffset > kMaxClockDriftMs || m_llCardSystemOffset - d > kMaxClockDriftMs) {
    g_SdkLogger.WriteFormat("\n card time check ERROR!  %d  %lld\n", static_cast<int32_t>(d - m_llCardSystemOffset),
                            static_cast<long long>(stamp));
    // Adopting the new offset is what lets the retry succeed: the next attempt compares against
    // 5300 and passes if the clocks stay within 200 ms of it.
    m_llCardSystemOffset = d;
    result = 0;
  }
  const int64_t step = stamp - m_llLastPlaybackStamp;
  // Only logs and leaves result alone. A step of 4000000 (0.4 s) is reported, while one of a
  // second or more is not, so long pauses between calls stay out of the log.
  if (step > kStampJumpLow && step < kStampJumpHigh)
    g_SdkLogger.WriteFormat("%s Error:last %lld, cur %lld,cur-last=%lld", kFrameBeginName,
                            static_cast<long long>(m_llLastPlaybackStamp), static_cast<long long>(stamp),
                            static_cast<long long>(step));
  if (stamp < m_llLastPlaybackStamp)
    g_SdkLogger.WriteFormat("%s Error2:last %lld, cur %lld,cur-last=%lld", kFrameBeginName,
                            static_cast<long long>(m_llLastPlaybackStamp), static_cast<long long>(stamp),
                            static_cast<long long>(step));
  // Stored even after a failed attempt or a backward step, so the next step is measured from the
  // latest reading.
  m_llLastPlaybackStamp = stamp;
  *time = static_cast<uint64_t>(stamp);
  return result;
}

// ---------------------------------------------------------------- DMA engines

uint32_t CA7Fpga::IsWriteDmaIdle(uint32_t engine) { return dma_idle(fa::kDmaReadStatus, engine); }
uint32_t CA7Fpga::IsReadDmaIdle(uint32_t engine) { return dma_idle(fa::kDmaWriteStatus, engine); }

uint32_t CA7Fpga::StartDMAWrite(uint32_t dma, uint32_t driver, uint32_t offset, uint32_t cardAddress,
                                uint32_t length) {
  // Needed besides the check in start_dma, which only knows the total number of buffers: a driver
  // number of kDmaEngines or more would otherwise pick a buffer from the half used by reads.
  if (dma >= kDmaEngines || driver >= kDmaEngines) return 0;
  return start_dma("StartDMAWrite", dma, driver, offset, cardAddress, length);
}

uint32_t CA7Fpga::StartDMARead(uint32_t dma, uint32_t driver, uint32_t offset, uint32_t cardAddress,
                               uint32_t length) {
  if (dma >= kDmaEngines || driver >= kDmaEngines) return 0;
  // Reads use the second group of engines and buffers, so read 0 runs on engine kDmaEngines with
  // buffer kDmaEngines. The range check comes first because the caller's numbers are the unshifted
  // ones.
  return start_dma("StartDMARead", dma + kDmaEngines, driver + kDmaEngines, offset, cardAddress, length);
}

}  // namespace iosdk
