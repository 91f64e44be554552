/*
 * Packs and unpacks the CG card's register fields: 16-bit halves of the timing words, select and
 * flag bits, and two 6-bit input routes. The board support reads the timing halves, computes new
 * ones and writes them back through these methods. The register methods defined here answer 1
 * without looking at the outcome of the access.
 */
#include "IOApi/Families/A7/Models/PlivexRARevevoZO/CPlivexRARevevoZOFpga.h"

namespace iosdk {

// Indexed by the select value, so entry n must be the operation that writes n. Callers check the
// value against kSelectsA or kSelectsB before indexing.
uint32_t (CPlivexRARevevoZOFpga::*const CPlivexRARevevoZOFpga::kSelectA[kSelectsA])() = {
    &CPlivexRARevevoZOFpga::SetCgSelectA0, &CPlivexRARevevoZOFpga::SetCgSelectA1,
    &CPlivexRARevevoZOFpga::SetCgSelectA2, &CPlivexRARevevoZOFpga::SetCgSelectA3};
uint32_t (CPlivexRARevevoZOFpga::*const CPlivexRARevevoZOFpga::kSelectB[kSelectsB])() = {
    &CPlivexRARevevoZOFpga::SetCgSelectB0, &CPlivexRARevevoZOFpga::SetCgSelectB1,
    &CPlivexRARevevoZOFpga::SetCgSelectB2, &CPlivexRARevevoZOFpga::SetCgSelectB3,
    &CPlivexRARevevoZOFpga::SetCgSelectB4, &CPlivexRARevevoZOFpga::SetCgSelectB5};

uint32_t CPlivexRARevevoZOFpga::WriteOptionRegister30(uint32_t value) {
  WriteRegisterField(kCgControl, value, 0, 16);
  return 1;
}

uint32_t CPlivexRARevevoZOFpga::SetControlABit3() {
  WriteRegisterField(kCgControl, 1, 24, 1);
  return 1;
}

uint32_t CPlivexRARevevoZOFpga::ClearControlABit3() {
  WriteRegisterField(kCgControl, 0, 24, 1);
  return 1;
}

uint32_t CPlivexRARevevoZOFpga::ReadTiming3048(uint32_t* high, uint32_t* low) {
  uint32_t word = 0;
  ReadRegister(kTiming3048, &word);
  if (high) *high = word >> 16;
  if (low) *low = word & 0xFFFF;
  return 1;
}

// The halves are added, not masked: a low above 0xFFFF would carry into the high half, and bits of
// high beyond 16 are lost. 88 and 148 give 0x00580094.
uint32_t CPlivexRARevevoZOFpga::WriteTiming3048(uint32_t high, uint32_t low) {
  uint32_t word = (high << 16) + low;
  WriteRegister(kTiming3048, &word);
  return 1;
}

// Read, modify and write back, to keep the low half: 0x12345678 with value 0xD4 becomes
// 0x00D45678.
uint32_t CPlivexRARevevoZOFpga::SetTiming3040High(uint32_t value) {
  uint32_t word = 0;
  ReadRegister(kTiming3040, &word);
  word = (word & 0xFFFF) | (value << 16);
  WriteRegister(kTiming3040, &word);
  return 1;
}

uint32_t CPlivexRARevevoZOFpga::ReadTiming3054(uint32_t* value) {
  uint32_t word = 0;
  ReadRegister(kTiming3054, &word);
  if (value) *value = word & 0xFFFF;
  return 1;
}

// Packed like 0x3048: 1124 and 291 give 0x04640123.
uint32_t CPlivexRARevevoZOFpga::WriteTiming3068(uint32_t high, uint32_t low) {
  uint32_t word = (high << 16) + low;
  WriteRegister(kTiming3068, &word);
  return 1;
}

uint32_t CPlivexRARevevoZOFpga::VideoRouteCode(uint32_t source) {
  switch (source) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 53: return 7;
    default: return 4;  // SDI (35) and every other code
  }
}

uint32_t CPlivexRARevevoZOFpga::AudioRouteCode(uint32_t source) {
  switch (source) {
    case 3: return 4;
    case 4: return 1;
    case 17: return 2;
    default: return 3;  // 34 and every other code
  }
}

// Video and audio share one register, each in its own field. Video source 53 gives code 7 in bits
// 0-5 and audio source 17 gives code 2 in bits 6-11, together 0x87.
uint32_t CPlivexRARevevoZOFpga::SetInputRoute(uint32_t source, uint32_t video) {
  if (video != 0)
    WriteRegisterField(kInputRoute, VideoRouteCode(source), 0, 6);
  else
    WriteRegisterField(kInputRoute, AudioRouteCode(source), 6, 6);
  return 1;
}

// Both route codes come back in one word: the video code is value & 0x3F, the audio code (value >>
// 6) & 0x3F.
uint32_t CPlivexRARevevoZOFpga::GetInputRoute(uint32_t /*channel*/, uint32_t* value) {
  uint32_t word = 0;
  ReadRegister(kInputRoute, &word);
  if (value) *value = word;
  return 1;
}

}  // namespace iosdk
