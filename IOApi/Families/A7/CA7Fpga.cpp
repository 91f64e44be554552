// CA7Fpga: construction, register primitives, control, routing and picture operations and the
// register self-test.
#include "IOApi/Families/A7/CA7Fpga.h"

#include <cmath>
#include <initializer_list>

#include "Runtime/runtime.h"
#include "IOApi/Families/A7/A7FpgaRegisters.h"

namespace iosdk {

using namespace a7_reg;
namespace fa = fpga_addr;

namespace {

constexpr uint32_t kTestRounds = 10000;
constexpr uint32_t kTestPatternA = 0x55AA55AA;
constexpr uint32_t kTestPatternB = 0xAA55AA55;
constexpr uint32_t kNeutral = 128;
constexpr float kPi = 3.1415926f;
// Added to the older brightness scale so that 128 encodes as 0, as the hue encoder does.
constexpr float kOldBrightnessCorrection = 0.37647057f;
// 128 * 300 / 255 - 150 is about 0.588, so subtracting this puts the zero of the newer scale at
// 128.
constexpr float kNewBrightnessCorrection = 0.5882416f;
// Does the same for the older hue scale, where 128 * 60 / 255 - 30 is about 0.1176.
constexpr float kOldHueCorrection = 0.11764717f;
constexpr float kGainRange = 1.992f;
// 128 * 1.992 / 255 falls just short of 1; this small addition brings it to 1.0, so the bit
// extraction does not lose a step there.
constexpr float kGainCorrection = 0.0000941157f;

// Address-map entries of the global block and the capture blocks used here.
constexpr uint32_t kRelayCh0 = 145;
constexpr uint32_t kRelayCh1 = 146;
constexpr uint32_t kSyncBitA = 149;
constexpr uint32_t kSyncBitB = 150;
constexpr uint32_t kStatusBit4 = 154;
constexpr uint32_t kCaptureModeBit = 195;
constexpr uint32_t kScanModeShift = 200;
constexpr uint32_t kInputSelectShift = 202;
constexpr uint32_t kInputRouteShift = 204;
constexpr uint32_t kFrameDropBit = 213;
constexpr uint32_t kPictureEnableBit = 214;
constexpr uint32_t kAudioInputSelectShift = 246;
constexpr uint32_t kAudioInputRouteShift = 248;
constexpr uint32_t kPlaybackModeBit = 93;
constexpr uint32_t kFpgaStatusWord = 66;
constexpr uint32_t kOutputTimingWord = 87;
constexpr uint32_t kLineWindowRead = 187;
constexpr uint32_t kLineWindowWrite = 188;
constexpr uint32_t kPictureBC = 190;
constexpr uint32_t kPictureHS = 191;
constexpr uint32_t kHueSinCos = 192;
constexpr uint32_t kChannelBlock = 133;

// Flipping the sign bit and then subtracting its weight extends the sign without a branch: for 14
// bits, 0x3FFF becomes 0x1FFF and then -1, while 5 stays 5.
int32_t sign_extend(uint32_t v, uint32_t bits) {
  uint32_t m = 1u << (bits - 1);
  v &= (1u << bits) - 1;
  return static_cast<int32_t>((v ^ m) - m);
}

uint32_t to_byte(float v) {
  long r = std::lround(v);
  return static_cast<uint32_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// A 1.7 unsigned gain with a negative flag in bit 9, 128 = unity.
uint32_t gain_half(uint32_t value) {
  if (value == kNeutral) return kGainUnity;
  // A value of 64 gives about 0.50005, whose bits are 1000000, so the result is 0x40. The fraction
  // is truncated, so 255 gives 0xFE. Above that the result saturates at 0xFF: the whole part is
  // capped at 1, and a remainder of 1 or more makes each fraction bit 1.
  float g = static_cast<float>(value) * kGainRange / 255.0f + kGainCorrection;
  float whole = std::floor(g);
  if (whole > 1.0f) whole = 1.0f;
  float r = g - whole;
  uint32_t bits = 0;
  for (int i = 0; i < 7; i++) {
    r = r * 2.0f;
    bits <<= 1;
    if (r >= 1.0f) {
      bits |= 1;
      r -= 1.0f;
    }
  }
  return (g < 0 ? kGainNegative : 0) + (static_cast<uint32_t>(whole) << 7) + bits;
}

}  // namespace

CA7Fpga::CA7Fpga(CA7CardDevice* device, CCardLockSet* lockSet) : CWindowFpga(device, lockSet), m_pA7Device(device) {}

CA7Fpga::~CA7Fpga() {}

bool CA7Fpga::per_channel_layout() const { return m_uiFpgaVersion >= kPerChannelVersion; }

// ---------------------------------------------------------------- primitives

uint32_t CA7Fpga::SetRegisterBit(uint32_t reg, uint32_t bit, uint32_t value) {
  CSingleLock hold(m_pFpgaMutex);
  uint32_t word = 0;
  if (!ReadRegister(reg, &word)) return 0;
  // Only 0 and 1 are accepted; another value returns 0 and leaves the register unwritten. The bit
  // index wraps at 32, so 33 means bit 1.
  if (value == 0)
    word &= ~(1u << (bit & 31));
  else if (value == 1)
    word |= 1u << (bit & 31);
  else
    return 0;
  return WriteRegister(reg, &word);
}

// A failed read gives 0, so callers cannot tell it from a clear bit.
uint32_t CA7Fpga::bit_of(uint32_t reg, uint32_t bit) {
  uint32_t value = 0;
  if (!GetRegisterBit(reg, bit, &value)) return 0;
  return value;
}

// ---------------------------------------------------------------- root overrides

uint32_t CA7Fpga::GetFpgaStatusWord(uint32_t* value) { return ReadRegister(entry(kFpgaStatusWord), value); }

// Clears both sync bits, the same state as modes 0 and 3 of SetSyncSelect. The result is that of
// the second write alone.
uint32_t CA7Fpga::SelectInternalSync() {
  SetRegisterBit(entry(fa::kGlobalControl), entry(kSyncBitA), 0);
  return SetRegisterBit(entry(fa::kGlobalControl), entry(kSyncBitB), 0);
}

// Sets both sync bits, which is mode 4 of SetSyncSelect.
uint32_t CA7Fpga::SelectSyncFromInput1() {
  SetRegisterBit(entry(fa::kGlobalControl), entry(kSyncBitA), 1);
  return SetRegisterBit(entry(fa::kGlobalControl), entry(kSyncBitB), 1);
}

uint32_t CA7Fpga::GetFpgaVersion(uint32_t* version) {
  uint32_t word = 0;
  ReadRegister(entry(fa::kFpgaVersion), &word);
  // The low 24 bits are the version and the top byte is kept apart: 0x12345678 gives version
  // 0x345678 and top 0x12. The scan-mode width and the picture scales depend on m_uiFpgaVersion,
  // and the address map is configured from it, so call this before the methods that rely on them.
  m_uiFpgaVersion = word & 0xFFFFFF;
  m_uiFpgaVersionTop = word >> 24;
  *version = m_uiFpgaVersion;
  m_FpgaAddressMap.ConfigureFpgaAddr(m_uiFpgaVersion);
  return 1;
}

uint32_t CA7Fpga::VideoRelayOn(uint32_t channel) {
  // Only channels 0 and 1 have a relay bit here; a higher channel changes nothing and still
  // returns 1.
  if (channel <= 1) SetRegisterBit(entry(fa::kGlobalControl), entry(channel == 0 ? kRelayCh0 : kRelayCh1), 1);
  return 1;
}

uint32_t CA7Fpga::VideoRelayOff(uint32_t channel) {
  if (channel <= 1) SetRegisterBit(entry(fa::kGlobalControl), entry(channel == 0 ? kRelayCh0 : kRelayCh1), 0);
  return 1;
}

uint32_t CA7Fpga::GetCardType(uint32_t* type) {
  // Starting from the stored type means that a read which leaves the word untouched keeps the last
  // known type instead of reporting 0.
  uint32_t word = m_uiCardType;
  ReadRegister(entry(fa::kCardType), &word);
  m_uiCardType = word;
  *type = word;
  return 1;
}

uint32_t CA7Fpga::EnableVideoLoopback() { return SetRegisterBit(entry(fa::kGlobalControl), kLoopbackBit, 1); }
uint32_t CA7Fpga::DisableVideoLoopback() { return SetRegisterBit(entry(fa::kGlobalControl), kLoopbackBit, 0); }

// ---------------------------------------------------------------- control and routing

uint32_t CA7Fpga::GetPcieLinkInfo(float* speed, uint32_t* width) {
  uint32_t word = 0;
  ReadRegister(entry(fa::kPcieLink), &word);
  uint32_t code = word & kLinkSpeedMask;
  // A code other than these two leaves *speed as the caller set it, so the caller should give it a
  // starting value.
  if (code == kLinkSpeedGen1) *speed = 2.5f;
  if (code == kLinkSpeedGen2) *speed = 5.0f;
  *width = (word >> kLinkWidthShift) & kLinkWidthMask;
  return 1;
}

uint32_t CA7Fpga::TestFpgaRegisters() {
  const uint32_t scratch = entry(fa::kScratch);
  for (uint32_t round = 0; round < kTestRounds; round++) {
    // The two patterns are complements, so each of the 32 bits is tested both as 0 and as 1. The
    // test overwrites the scratch register and leaves the last pattern in it.
    for (uint32_t pattern : {kTestPatternA, kTestPatternB}) {
      uint32_t word = pattern;
      WriteRegister(scratch, &word);
      // Loading the inverse first makes a read that never fills the word fail the comparison
      // instead of matching the value just written.
      word = ~pattern;
      ReadRegister(scratch, &word);
      if (word != pattern) return 0;
    }
  }
  return 1;
}

uint32_t CA7Fpga::SetCaptureModeBit(uint32_t c, uint32_t value) {
  return SetRegisterBit(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), entry(kCaptureModeBit), value);
}

uint32_t CA7Fpga::GetCaptureModeBit(uint32_t c, uint32_t* value) {
  return GetRegisterBit(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), entry(kCaptureModeBit), value);
}

uint32_t CA7Fpga::SetPlaybackModeBit(uint32_t c, uint32_t value) {
  return SetRegisterBit(reg(fa::kVideoPlaybackControl, fa::kVideoPlaybackStride, c), entry(kPlaybackModeBit), value);
}

uint32_t CA7Fpga::GetPlaybackModeBit(uint32_t c, uint32_t* value) {
  return GetRegisterBit(reg(fa::kVideoPlaybackControl, fa::kVideoPlaybackStride, c), entry(kPlaybackModeBit), value);
}

uint32_t CA7Fpga::SetSyncSelect(uint32_t mode) {
  uint32_t a = 0;
  uint32_t b = 0;
  // Modes 0 and 3 both clear the two bits. A mode above 4 writes nothing but still returns 1.
  switch (mode) {
    case 0:
    case 3:
      break;
    case 1:
      a = 1;
      break;
    case 2:
      b = 1;
      break;
    case 4:
      a = b = 1;
      break;
    default:
      return 1;
  }
  // The bits are written one after the other, so a change from mode 0 to mode 4 passes through the
  // setting of mode 1.
  SetRegisterBit(entry(fa::kGlobalControl), entry(kSyncBitA), a);
  SetRegisterBit(entry(fa::kGlobalControl), entry(kSyncBitB), b);
  return 1;
}

uint32_t CA7Fpga::SetChannelScanMode(uint32_t c, uint32_t value) {
  // The field width depends on the FPGA version; with the wrong one the write would cut the value
  // short or reach into neighbouring bits.
  const uint32_t width = per_channel_layout() ? kScanModeWidth : kScanModeWidthOld;
  return WriteRegisterField(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), value, entry(kScanModeShift),
                            width);
}

uint32_t CA7Fpga::SelectChannelInput(uint32_t c, uint32_t value) {
  return WriteRegisterField(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), value,
                            entry(kInputSelectShift), kInputFieldWidth);
}

uint32_t CA7Fpga::SetChannelInputRoute(uint32_t c, uint32_t value) {
  return WriteRegisterField(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), value, entry(kInputRouteShift),
                            kInputFieldWidth);
}

uint32_t CA7Fpga::SelectAudioInput(uint32_t c, uint32_t value) {
  return WriteRegisterField(reg(fa::kAudioCaptureControl, fa::kAudioCaptureStride, c), value,
                            entry(kAudioInputSelectShift), kInputFieldWidth);
}

uint32_t CA7Fpga::SetAudioInputRoute(uint32_t c, uint32_t value) {
  return WriteRegisterField(reg(fa::kAudioCaptureControl, fa::kAudioCaptureStride, c), value,
                            entry(kAudioInputRouteShift), kInputFieldWidth);
}

// The value comes first and the channel second, the reverse of the neighbouring setters. The
// result is 1 even when SetRegisterBit refuses the value.
uint32_t CA7Fpga::SetFrameDropBit(uint32_t value, uint32_t c) {
  SetRegisterBit(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), entry(kFrameDropBit), value);
  return 1;
}

uint32_t CA7Fpga::IsGlobalStatusBit4Set() { return bit_of(entry(fa::kGlobalStatus), entry(kStatusBit4)); }

// Counts in bits 0-14 (first) and 15-29 (second), as SetLineWindow writes them.
uint32_t CA7Fpga::GetLineWindow(uint32_t* record) {
  uint32_t word = 0;
  // record[0] is the channel and is read, not filled; the other four elements receive the decoded
  // word. Reading and writing go through separate address-map entries.
  ReadRegister(reg(kLineWindowRead, fa::kVideoCaptureStride, record[0]), &word);
  record[1] = word >> 31;
  record[2] = (word >> kLineWindowBit30) & 1u;
  record[3] = word & kLineWindowCountMask;
  record[4] = (word >> kLineWindowSecondShift) & kLineWindowCountMask;
  return 1;
}

uint32_t CA7Fpga::SetLineWindow(uint32_t* record) {
  // The sum is taken in 64 bits so that huge counts cannot wrap past the check: 0xFFFFFFFF + 3
  // would be 2 in 32 bits. The first count may be 0 if the second is at least 2, but the second
  // may not be 0. record[2] is ignored here.
  const uint64_t sum = static_cast<uint64_t>(record[3]) + record[4];
  if (sum < 2 || sum > kLineWindowMaxPixels || record[4] == 0) return 0;
  uint32_t word = (record[1] ? kLineWindowFlag : 0) + ((record[4] & kLineWindowCountMask) << kLineWindowSecondShift) +
                  (record[3] & kLineWindowCountMask);
  const uint32_t r = reg(kLineWindowWrite, fa::kVideoCaptureStride, record[0]);
  WriteRegister(r, &word);
  // The read-back only feeds the debug line; a mismatch does not change the result.
  uint32_t back = 0;
  ReadRegister(r, &back);
  CString line;
  line.Format(u"0x5078 write %08x,  read %08x", word, back);
  OutputDebugStringW(line);
  return 1;
}

uint32_t CA7Fpga::IsGlobalControlBit19Set() { return bit_of(entry(fa::kGlobalControl), kControlBit19); }

uint32_t CA7Fpga::GetOutputSyncState(uint32_t* state) {
  uint32_t word = 0;
  ReadRegister(entry(fa::kGlobalControl), &word);
  // Code 2 reports state 1 and code 6 reports state 3; the other codes report 0.
  uint32_t v = (word >> kOutputSyncShift) & kOutputSyncMask;
  *state = v == 2 ? 1 : v == 6 ? 3 : 0;
  return 1;
}

uint32_t CA7Fpga::PulseOutputSyncReset() {
  // The bit has to be cleared again to end the pulse; the sleep holds it set for about a
  // millisecond in between.
  SetRegisterBit(entry(fa::kGlobalControl), kOutputSyncResetBit, 1);
  Sleep(1);
  SetRegisterBit(entry(fa::kGlobalControl), kOutputSyncResetBit, 0);
  return 1;
}

uint32_t CA7Fpga::GetOutputSyncFlags(uint32_t* a, uint32_t* b) {
  uint32_t word = 0;
  ReadRegister(entry(fa::kGlobalControl), &word);
  // b follows the state that GetOutputSyncState reports for the same code, while a is 0 only for
  // codes 3 and 7. So code 6 gives a = 1, b = 3, and code 0 gives a = 1, b = 0.
  switch ((word >> kOutputSyncShift) & kOutputSyncMask) {
    case 2:
      *a = 1;
      *b = 1;
      break;
    case 3:
    case 7:
      *a = 0;
      *b = 0;
      break;
    case 6:
      *a = 1;
      *b = 3;
      break;
    default:
      *a = 1;
      *b = 0;
      break;
  }
  return 1;
}

uint32_t CA7Fpga::SetOutputTimingWord(uint32_t* record) {
  // The channel is record[1] here, not record[0] as in the line-window records. The halves are
  // added without a mask, so record[2] must fit in 16 bits: 0x10000 would add 1 to the upper half.
  uint32_t word = (record[3] << 16) + record[2];
  WriteRegister(reg(kOutputTimingWord, fa::kVideoPlaybackStride, record[1]), &word);
  return 1;
}

uint32_t CA7Fpga::SetOutputSyncPhase(uint32_t line, uint32_t field, uint32_t kind) {
  const uint32_t r = entry(fa::kOutputSyncPhase);
  uint32_t word = 0;
  ReadRegister(r, &word);
  // Kind 1 replaces only the line in the low half and kind 2 only the field in the high half,
  // which is why the register is read first. Other kinds replace both, and then line must fit in
  // 16 bits, since a larger one would carry into field.
  if (kind == 1)
    word = (word & 0xFFFF0000u) | (line & 0xFFFF);
  else if (kind == 2)
    word = (word & 0xFFFF) | (field << 16);
  else
    word = (field << 16) + line;
  WriteRegister(r, &word);
  return 1;
}

uint32_t CA7Fpga::SetOutputSyncType(uint32_t value) {
  return WriteRegisterField(entry(fa::kGlobalControl), value, kOutputSyncTypeShift, kOutputSyncTypeWidth);
}

uint32_t CA7Fpga::SetOptionRegisterBit31(uint32_t value) {
  return SetRegisterBit(entry(fa::kDmaOption), kOptionBit31, value);
}

uint32_t CA7Fpga::SetOptionRegisterBit0(uint32_t value, uint32_t selector) {
  if (selector != 0) return 0;
  return SetRegisterBit(entry(fa::kDmaOption), kOptionBit0, value);
}

uint32_t CA7Fpga::WriteChannelBlock(uint32_t c, const uint32_t* words) {
  uint32_t result = 1;
  for (uint32_t w = 0; w < kChannelBlockWords; w++) {
    uint32_t word = words[w];
    // Each word has its own address-map entry, and the channel offset is added to that address
    // afterwards. The result returned is that of the last write.
    result = WriteRegister(entry(kChannelBlock + w) + c * kChannelBlockStride, &word);
  }
  return result;
}

// ---------------------------------------------------------------- picture adjustment

uint32_t CA7Fpga::ToFixedPoint(float x, uint32_t maxInteger, uint32_t fractionBits) {
  // Encodes the magnitude first and negates it at the end, so fractions are cut toward zero for
  // both signs. With 14 fraction bits, -1.5 becomes 0x6000 and then 0xFFFFA000; callers mask the
  // result to their field width. Too large an input saturates: 5.0 with a maximum of 3 and 8
  // fraction bits gives 0x3FF, because the remainder stays above 1 and sets each bit.
  float a = std::fabs(x);
  float whole = std::floor(a);
  if (whole > static_cast<float>(maxInteger)) whole = static_cast<float>(maxInteger);
  uint32_t i = static_cast<uint32_t>(whole);
  float r = a - whole;
  uint32_t bits = 0;
  for (uint32_t b = 0; b < fractionBits; b++) {
    r = r * 2.0f;
    bits <<= 1;
    if (r >= 1.0f) {
      bits |= 1;
      r = r - 1.0f;
    }
  }
  uint32_t v = (i << fractionBits) | bits;
  return x < 0 ? 0u - v : v;
}

uint32_t CA7Fpga::HueSinCosWord(uint32_t value) {
  float angle = 0.0f;
  if (value != kNeutral) {
    // Maps 0 to 255 onto a circle starting at -180 degrees. A value of 192 is 90 degrees, so the
    // cosine half is 0 and the sine half 0x4000; 128 is 0 degrees and gives 0x40000000.
    float degrees = static_cast<float>(value) * 360.0f / 256.0f - 180.0f;
    angle = static_cast<float>(static_cast<double>(degrees) * 3.1415926 / 180.0);
  }
  uint32_t c = ToFixedPoint(std::cos(angle), 1, 14);
  uint32_t s = ToFixedPoint(std::sin(angle), 1, 14);
  return (c & 0xFFFF) << 16 | (s & 0xFFFF);
}

uint32_t CA7Fpga::set_picture_half(uint32_t pictureEntry, bool high, uint32_t half, uint32_t c) {
  const uint32_t r = reg(pictureEntry, fa::kVideoCaptureStride, c);
  uint32_t word = 0;
  ReadRegister(r, &word);
  // Brightness shares a register with contrast, and hue with saturation, so the other half is read
  // and kept. The enable bit is refreshed after the write because it is worked out from the
  // registers themselves.
  word = high ? (word & 0xFFFF) | (half << 16) : (word & 0xFFFF0000u) | (half & 0xFFFF);
  WriteRegister(r, &word);
  return UpdatePictureAdjustEnable(c);
}

uint32_t CA7Fpga::SetBrightness(uint32_t value, uint32_t c) {
  uint32_t half = 0;
  // Neutral is written as an exact 0 and not computed, since UpdatePictureAdjustEnable compares
  // whole words and a rounding residue would leave the adjustment on.
  if (value != kNeutral) {
    const float v = static_cast<float>(value);
    // The newer scale spans about -150 to 150 in steps of 1/8, the older about -32 to 32 in steps
    // of 1/128. On the newer one 255 gives about 149.41, stored as 1195 or 0x4AB; negative results
    // become 14-bit two's complement. A version equal to kPictureScaleVersion still uses the older
    // scale.
    if (m_uiFpgaVersion > kPictureScaleVersion)
      half = ToFixedPoint(v * 300.0f / 255.0f - 150.0f - kNewBrightnessCorrection, 150, 3) & 0x3FFF;
    else
      half = ToFixedPoint(v * 63.0f / 255.0f - 32.0f + kOldBrightnessCorrection, 32, 7) & 0x3FFF;
  }
  return set_picture_half(kPictureBC, false, half, c);
}

uint32_t CA7Fpga::SetContrast(uint32_t value, uint32_t c) {
  return set_picture_half(kPictureBC, true, gain_half(value), c);
}

uint32_t CA7Fpga::SetSaturation(uint32_t value, uint32_t c) {
  return set_picture_half(kPictureHS, true, gain_half(value), c);
}

uint32_t CA7Fpga::SetHue(uint32_t value, uint32_t c) {
  uint32_t half = 0;
  if (value != kNeutral) {
    const float v = static_cast<float>(value);
    float degrees = m_uiFpgaVersion > kPictureScaleVersion ? v * 360.0f / 256.0f - 180.0f
                                                           : v * 60.0f / 255.0f - 30.0f - kOldHueCorrection;
    float angle = static_cast<float>(static_cast<double>(degrees) * 3.1415926 / 180.0);
    // The angle is stored in radians with 8 fraction bits, as 11-bit two's complement. On the
    // newer scale 192 is 90 degrees, or 1.5708, stored as 402 (0x192); 0 is -180 degrees, stored
    // as -804 (0x4DC).
    half = ToFixedPoint(angle, 3, 8) & 0x7FF;
  }
  // Hue is held in two places, as an angle here and as a sine and cosine pair below, so both must
  // be written together. The result covers only the first.
  uint32_t result = set_picture_half(kPictureHS, false, half, c);
  SetHueSinCos(value, c);
  return result;
}

uint32_t CA7Fpga::SetHueSinCos(uint32_t value, uint32_t c) {
  // Values from 256 up lie outside the circle; they leave the register as it was and still return
  // 1.
  if (value >= 256) return 1;
  uint32_t word = HueSinCosWord(value);
  return WriteRegister(reg(kHueSinCos, fa::kVideoCaptureStride, c), &word);
}

uint32_t CA7Fpga::UpdatePictureAdjustEnable(uint32_t c) {
  uint32_t bc = 0;
  uint32_t hs = 0;
  ReadRegister(reg(kPictureBC, fa::kVideoCaptureStride, c), &bc);
  ReadRegister(reg(kPictureHS, fa::kVideoCaptureStride, c), &hs);
  // Both registers share one neutral word, so returning all four settings to 128 switches the
  // adjustment off again, and one setting away from neutral keeps it on.
  const uint32_t enable = (bc != kPictureNeutral || hs != kPictureNeutral) ? 1 : 0;
  SetRegisterBit(reg(fa::kVideoCaptureControl, fa::kVideoCaptureStride, c), entry(kPictureEnableBit), enable);
  return 1;
}

// r is a finished register address, unlike the address-map entry and channel that set_picture_half
// takes.
uint32_t CA7Fpga::read_picture_half(uint32_t r, bool high) {
  uint32_t word = 0;
  ReadRegister(r, &word);
  return high ? word >> 16 : word & 0xFFFF;
}

// The read-backs decode what this FPGA version's setters write (channel 0).
uint32_t CA7Fpga::GetBrightness(uint32_t* value) {
  uint32_t half = read_picture_half(kPictureBrightnessContrast, false);
  float result;
  if (m_uiFpgaVersion > kPictureScaleVersion) {
    // Undoes the encoder in reverse order: 0x4AB is 1195 / 8 = 149.375, which scales back to about
    // 254.97. Rounding in to_byte then recovers 255, making up for the fraction the encoder cut
    // off.
    float x = static_cast<float>(sign_extend(half, 14)) / 8.0f;
    result = (x + 150.0f + kNewBrightnessCorrection) * 255.0f / 300.0f;
  } else {
    float x = static_cast<float>(sign_extend(half, 14)) / 128.0f;
    result = (x + 32.0f - kOldBrightnessCorrection) * 255.0f / 63.0f;
  }
  *value = to_byte(result);
  // The setting itself is returned, not a success code, so 0 means the lowest brightness.
  return *value;
}

static uint32_t decode_gain(uint32_t half) {
  // Takes two whole bits and seven fraction bits and leaves out the negative flag in bit 9. Unity,
  // 0x80, gives 128. Because gain_half truncates, a setting of 255 is stored as 0xFE and reads
  // back as 254.
  float gain = static_cast<float>((half >> 7) & 3) + static_cast<float>(half & 0x7F) / 128.0f;
  return to_byte(gain * 255.0f / kGainRange);
}

uint32_t CA7Fpga::GetContrast(uint32_t* value) {
  *value = decode_gain(read_picture_half(kPictureBrightnessContrast, true));
  return *value;
}

uint32_t CA7Fpga::GetSaturation(uint32_t* value) {
  *value = decode_gain(read_picture_half(kPictureHueSaturation, true));
  return *value;
}

uint32_t CA7Fpga::GetHue(uint32_t* value) {
  // Sign extension from 11 bits matters for settings below 128, whose angles are negative. On the
  // newer scale 0x192 is 402 / 256 radians, about 89.97 degrees, which rounds back to 192.
  float angle = static_cast<float>(sign_extend(read_picture_half(kPictureHueSaturation, false), 11)) / 256.0f;
  float degrees = angle * 180.0f / kPi;
  float result = m_uiFpgaVersion > kPictureScaleVersion ? (degrees + 180.0f) * 256.0f / 360.0f
                                                        : (degrees + 30.0f + kOldHueCorrection) * 255.0f / 60.0f;
  *value = to_byte(result);
  return *value;
}

}  // namespace iosdk
