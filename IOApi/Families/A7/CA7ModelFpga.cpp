/*
 * Checks that FPGA registers hold what is written to them, and switches or reads a few
 * model-specific control and status bits. RunA7RegisterTest turns a variant into a channel count,
 * a pattern table and a save rule, then repeats scratch and channel checks until one fails or all
 * passes are done. The class methods after it work on single register bits and share path_bits for
 * source selection.
 */
#include "IOApi/Families/A7/CA7ModelFpga.h"

#include "IOApi/Families/A7/CA7CardDevice.h"
#include "IOApi/Families/A7/FpgaAddressMap.h"

namespace iosdk {

namespace fa = fpga_addr;

namespace {

constexpr uint32_t kPasses = 10000;
constexpr uint32_t kChannelTestRegister = 0x51FC;
constexpr uint32_t kChannelTestStride = 0x200;
// Below this version variant A tests channel 0's capture control register instead.
constexpr uint32_t kOwnTestRegisterFrom = 0x70309;
constexpr uint32_t kOldCaptureControl = 0x5000;
// The two words are bitwise complements, so going from one to the other flips all 32 bits.
constexpr uint32_t kPatternA = 0x55AA55AA;
constexpr uint32_t kPatternB = 0xAA55AA55;
constexpr uint32_t kPatterns2[2] = {0xAA55AA55, 0x55AA55AA};
constexpr uint32_t kPatterns4[4] = {0xAAAA5555, 0xAA55AA55, 0x55AAAA55, 0xAA5555AA};
// Sizes the register and save arrays; no variant may have more channels than this.
constexpr uint32_t kMaxChannels = 4;

// Needs at least as many patterns as channels, because the channel number indexes the table from
// both ends.
struct Variant {
  uint32_t channels;
  const uint32_t* patterns;
  uint32_t pattern_count;
  bool save;
};

bool write_read(CA7Fpga& fpga, uint32_t reg, uint32_t value, uint32_t preset) {
  uint32_t word = value;
  fpga.WriteRegister(reg, &word);
  // The preset must differ from the value: a read that leaves the word untouched then counts as a
  // mismatch.
  word = preset;
  fpga.ReadRegister(reg, &word);
  return word == value;
}

// Writes patterns[index(ch)] to every channel, then reads all back.
template <typename Index>
bool channel_pass(CA7Fpga& fpga, const uint32_t* regs, uint32_t n, const uint32_t* patterns, Index index) {
  // All channels are written before the first is read, so a write that also lands in another
  // channel's register shows up when the patterns differ.
  for (uint32_t ch = 0; ch < n; ch++) {
    uint32_t word = patterns[index(ch)];
    fpga.WriteRegister(regs[ch], &word);
  }
  for (uint32_t ch = 0; ch < n; ch++) {
    uint32_t word = ~patterns[index(ch)];
    fpga.ReadRegister(regs[ch], &word);
    if (word != patterns[index(ch)]) return false;
  }
  return true;
}

}  // namespace

// Returns 1 only if all 10000 passes match; the first mismatch ends the test with 0.
uint32_t RunA7RegisterTest(CA7Fpga& fpga, A7RegisterTest variant) {
  Variant v = {0, kPatterns2, 2, false};
  uint32_t regs[kMaxChannels] = {};
  switch (variant) {
    case A7RegisterTest::kA:
    case A7RegisterTest::kAPrime:
      v = {1, kPatterns2, 2, false};
      break;
    case A7RegisterTest::kB: v = {2, kPatterns2, 2, true}; break;
    case A7RegisterTest::kC: v = {4, kPatterns4, 4, false}; break;
    case A7RegisterTest::kCPrime: v = {4, kPatterns4, 4, true}; break;
    // Two channels still use all four patterns: channel 0 gets entries 0 and 3, channel 1 gets
    // entries 1 and 2.
    case A7RegisterTest::kD: v = {2, kPatterns4, 4, false}; break;
    // With no channels, only the scratch register is tested.
    case A7RegisterTest::kBase:
    case A7RegisterTest::kOwnClass: break;
  }
  // Four channels give 0x51FC, 0x53FC, 0x55FC and 0x57FC.
  for (uint32_t ch = 0; ch < v.channels; ch++) regs[ch] = kChannelTestRegister + kChannelTestStride * ch;
  // Old FPGAs have no channel test register: variant A tests the capture control register, whose
  // value is put back afterwards whatever the outcome.
  bool restore_on_failure = false;
  // Version 0x70308 tests 0x5000, while 0x70309 already uses 0x51FC.
  if (variant == A7RegisterTest::kA && fpga.m_uiFpgaVersion < kOwnTestRegisterFrom) {
    regs[0] = kOldCaptureControl;
    v.save = true;
    restore_on_failure = true;
  }

  uint32_t saved[kMaxChannels] = {};
  if (v.save)
    for (uint32_t ch = 0; ch < v.channels; ch++) fpga.ReadRegister(regs[ch], &saved[ch]);

  const uint32_t test = fpga.m_FpgaAddressMap[fa::kScratch];
  const uint32_t last = v.pattern_count - 1;
  // As a lambda, an early failure leaves only the loop and still reaches the restore step below.
  auto passes = [&] {
    for (uint32_t pass = 0; pass < kPasses; pass++) {
      if (!write_read(fpga, test, kPatternA, kPatternB) || !write_read(fpga, test, kPatternB, kPatternA)) return false;
      if (v.channels == 0) continue;
      if (!channel_pass(fpga, regs, v.channels, v.patterns, [](uint32_t ch) { return ch; })) return false;
      if (!channel_pass(fpga, regs, v.channels, v.patterns, [last](uint32_t ch) { return last - ch; })) return false;
    }
    return true;
  };
  const bool passed = passes();
  // After a failure only the old-version case of variant A writes the values back; kB and kCPrime
  // do so only after a pass.
  if (v.save && (passed || restore_on_failure))
    for (uint32_t ch = 0; ch < v.channels; ch++) fpga.WriteRegister(regs[ch], &saved[ch]);
  return passed ? 1 : 0;
}

namespace {

// Bit pair of a source path: {first bit, second bit}; -1 leaves the path unchanged.
bool path_bits(uint32_t path, uint32_t* first, uint32_t* second) {
  switch (path) {
    case 0: *first = 1; *second = 1; return true;
    case 1: *first = 1; *second = 0; return true;
    case 2: *first = 0; *second = 1; return true;
    default: return false;
  }
}

}  // namespace

// Path 1 sets bit 10 and clears bit 11; an unknown path returns before any register is touched.
void CA7SourcePathFpga::SelectVideoInputPath(uint32_t path) {
  uint32_t a = 0, b = 0;
  if (!path_bits(path, &a, &b)) return;
  const uint32_t control = entry(fa::kVideoCaptureControl);
  SetRegisterBit(control, 10, a);
  SetRegisterBit(control, 11, b);
}

// Same scheme on bits 3 and 4: path 2 clears bit 3 and sets bit 4.
void CA7SourcePathFpga::SelectAudioInputPath(uint32_t path) {
  uint32_t a = 0, b = 0;
  if (!path_bits(path, &a, &b)) return;
  const uint32_t control = entry(fa::kAudioCaptureControl);
  SetRegisterBit(control, 3, a);
  SetRegisterBit(control, 4, b);
}

uint32_t CA7SourcePathFpga::GetInputLockStatus() {
  // The call's result is not checked, so a read that leaves this zero in place reports no lock.
  uint32_t bit = 0;
  GetRegisterBit(0x504C, 0, &bit);
  return bit == 1 ? 1 : 0;
}

// Here a clear bit means stable: ten reads in a row must succeed with 0, and one set bit or failed
// read gives 0.
uint32_t CA7SourcePathFpga::IsInputStable() {
  for (int i = 0; i < 10; i++) {
    uint32_t bit = 0;
    if (!GetRegisterBit(0x6044, 4, &bit) || bit != 0) return 0;
  }
  return 1;
}

// Goes straight to the device object and returns 0 when there is none.
uint32_t CPlivexDevadeROFpga::WriteStartupControl() {
  return m_pA7Device ? m_pA7Device->SetGeneralRegister(0x1034, 0x7000) : 0;
}

}  // namespace iosdk
