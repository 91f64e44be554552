/*
 * Turns channel, mode and route requests into bit writes and word accesses on the ASI cards' FPGA
 * registers. The one-channel class chooses bits by card type and register map, the twin class
 * mainly by channel, and both use the same bit, mode_bit, strobe, read and write helpers. A result
 * of 0 marks a refused argument, while some channels without a register are accepted with 1 and no
 * access. On the twins, writing a ring pointer and strobing its commit bit are separate calls.
 */
#include "IOApi/Families/Plx/Models/Asi/CAsiFpga.h"

namespace iosdk {

using fpga_root::ControlReg;
using namespace asi_regs;

// ---------------------------------------------------------------- common

uint32_t CAsiFpgaCommon::GetAsiStatusBit7(uint32_t* value) {
  // With a null value the register is not read at all, yet the answer is still 1.
  if (value) GetRegisterBit(kStatus16C, 7, value);
  return 1;
}

uint32_t CAsiFpgaCommon::ReadWord380(uint32_t index, uint32_t* value) {
  constexpr uint32_t kWords = 9;
  // The last valid index is 8, at byte offset 32; beyond it *value stays untouched.
  if (index >= kWords) return 0;
  return read(kWords380 + 4 * index, value);
}

uint32_t CAsiFpgaCommon::LatchAndReadRegisters54And58(uint32_t* first, uint32_t* second, uint32_t select) {
  // The strobe must come before the reads, which would otherwise return the previously latched
  // pair. It is issued for either select, and only the second read's result is returned.
  strobe(ControlReg::A, 22);
  read(select ? kWords380 : kLatched54, first);
  return read(select ? kWords380 + 4 : kLatched58, second);
}

// ---------------------------------------------------------------- Px5000asiio

uint32_t CPx5000asiioFpga::GetControlRegisterAddresses(uint32_t, uint32_t, uint32_t* a, uint32_t* b, uint32_t* c,
                                                       uint32_t* d) {
  // Type 0x5111 has the A and B addresses exchanged. All four outputs are written unchecked, so
  // none may be null.
  const bool swapped = card_type() == 0x5111;
  *a = swapped ? 0x90 : 0x10;
  *b = swapped ? 0x10 : 0x90;
  *c = 0x200;
  *d = 0x300;
  return 1;
}

uint32_t CPx5000asiioFpga::video_relay(uint32_t channel, uint32_t on) {
  if (channel == 0) return bit(ControlReg::B, 20, on);
  if (channel == 1) return bit(ControlReg::A, 0, on);
  return 1;
}

uint32_t CPx5000asiioFpga::audio_relay(uint32_t channel, uint32_t on) {
  // Channel 0 uses B21 and channel 1 uses B22; others change nothing and still get 1.
  if (channel <= 1) bit(ControlReg::B, 21 + channel, on);
  return 1;
}

uint32_t CPx5000asiioFpga::SetVideoSourceRoute(uint32_t /*channel*/, uint32_t route) {
  // (B15, B14) per route: the 0x5100 board, and the analog variants (cleared first).
  static const uint32_t kBoard[3][2] = {{0, 0}, {1, 0}, {1, 1}};
  // On the variants, routes 1 and 2 give the same pair.
  static const uint32_t kVariant[3][2] = {{0, 1}, {1, 0}, {1, 0}};
  if (route > 2) return 0;
  const bool variant = IsAsiAnalogVariant(card_type());
  // Bits are written one at a time. Going from route 0 (0, 1) to route 1 (1, 0) without this
  // clearing would pass through (1, 1), a pair the variant table does not contain.
  if (variant) {
    bit(ControlReg::B, 15, 0);
    bit(ControlReg::B, 14, 0);
  }
  const uint32_t* bits = variant ? kVariant[route] : kBoard[route];
  bit(ControlReg::B, 15, bits[0]);
  return bit(ControlReg::B, 14, bits[1]);
}

uint32_t CPx5000asiioFpga::SetAudioSourceRoute(uint32_t /*channel*/, uint32_t route) {
  // Clearing both first keeps C18 and B16 from being set together while a variant changes route.
  if (IsAsiAnalogVariant(card_type())) {
    bit(ControlReg::C, 18, 0);
    bit(ControlReg::B, 16, 0);
  }
  if (route == 0) return SelectAudioRoute0();
  if (route == 1) return SelectAudioRoute1();
  return 0;
}

// Input 0 sets B17 and input 1 clears it, the reverse of the twins.
uint32_t CPx5000asiioFpga::RouteOption55(uint32_t input) {
  if (input == 0) return SetControlBBit17();
  if (input == 1) return ClearControlBBit17();
  return 1;
}

// B16 has opposite senses: 1 selects this route on the plain board, 0 together with C18 set on a
// variant.
uint32_t CPx5000asiioFpga::SelectAudioRoute1() {
  if (IsAsiAnalogVariant(card_type())) {
    bit(ControlReg::C, 18, 1);
    return bit(ControlReg::B, 16, 0);
  }
  return bit(ControlReg::B, 16, 1);
}

uint32_t CPx5000asiioFpga::SelectAudioRoute0() {
  if (IsAsiAnalogVariant(card_type())) {
    bit(ControlReg::C, 18, 0);
    return bit(ControlReg::B, 16, 1);
  }
  return bit(ControlReg::B, 16, 0);
}

uint32_t CPx5000asiioFpga::TsSetAsiPacketLength(uint32_t mode) {
  if (mode > 1) return 0;
  return bit(ControlReg::C, 5, mode);
}

uint32_t CPx5000asiioFpga::TsGetAsiStatus(uint32_t* status) {
  uint32_t word = 0;
  // The new map keeps the status in the upper half: 0x00A50000 is reported as 0xA5. The old map's
  // word is returned whole.
  const bool shifted = new_map();
  ReadRegister(kStatus16C, &word);
  if (status) *status = shifted ? word >> 16 : word;
  return 1;
}

uint32_t CPx5000asiioFpga::TsSetAsiOutputMode(uint32_t mode) {
  if (mode > 1) return 0;
  if (new_map()) return mode_bit(5, mode);
  return bit(ControlReg::C, 6, mode);
}

// Writes the whole word, so the upper half becomes 0; SetRegister168High has to come afterwards.
// Low 0x34 and high 0x12 give 0x1234.
uint32_t CPx5000asiioFpga::SetTsPlaybackGap(uint8_t low, uint8_t high) {
  return write(kGap168, static_cast<uint32_t>(high) << 8 | low);
}

uint32_t CPx5000asiioFpga::SetRegister168High(uint16_t value) {
  uint32_t word = 0;
  // Reading first preserves the gap in the low half: 0x1234 with value 5 becomes 0x00051234.
  ReadRegister(kGap168, &word);
  return write(kGap168, (word & 0xFFFF) | static_cast<uint32_t>(value) << 16);
}

uint32_t CPx5000asiioFpga::channel_bit(uint32_t channel, uint32_t value) {
  if (channel >= kTwinChannelLimit) return 0;
  if (channel == 0) return mode_bit(4, value);
  if (channel == 1) return mode_bit(9, value);
  return 1;
}

uint32_t CPx5000asiioFpga::SetControlABit6ClearBit5() {
  bit(ControlReg::A, 6, 1);
  return bit(ControlReg::A, 5, 0);
}

// ---------------------------------------------------------------- Px5500asiio, Px5600asiio

uint32_t CAsiTwinFpga::video_relay(uint32_t channel, uint32_t on) {
  if (channel > 3) return 0;
  if (channel == 0) return bit(ControlReg::A, 0, on);
  if (channel == 1) {
    // Channel 1's relay is at B20 only if the model's map says so and the new map is active;
    // otherwise it is D0.
    if (m_rMap.relayB20FromNewMap && new_map()) return bit(ControlReg::B, 20, on);
    return bit(ControlReg::D, 0, on);
  }
  return 1;
}

// The first argument picks the pair and the second is ignored.
uint32_t CAsiTwinFpga::SetVideoSourceRoute(uint32_t selector, uint32_t /*route*/) {
  static const uint32_t kBits[3][2] = {{0, 0}, {1, 0}, {1, 1}};
  if (selector > 2) return 0;
  bit(ControlReg::B, 15, kBits[selector][0]);
  return bit(ControlReg::B, 14, kBits[selector][1]);
}

uint32_t CAsiTwinFpga::SetAudioSourceRoute(uint32_t selector, uint32_t /*route*/) {
  if (selector == 0) return SelectAudioRoute0();
  if (selector == 1) return SelectAudioRoute1();
  return 0;
}

uint32_t CAsiTwinFpga::RouteOption55(uint32_t input) {
  if (input == 0) return ClearControlBBit17();
  if (input == 1) return SetControlBBit17();
  return 1;
}

uint32_t CAsiTwinFpga::capture_enable(uint32_t channel, uint32_t on) {
  if (channel >= kTwinChannelLimit) return 0;
  if (channel == 0) return bit(ControlReg::A, 2, on);
  if (channel == 1) return bit(ControlReg::C, 4, on);
  return 1;
}

uint32_t CAsiTwinFpga::TsSetAsiPacketLength(uint32_t mode, uint32_t channel) {
  // The channel is judged before the mode, so a channel above 1 but under the limit gets 1
  // whatever the mode.
  if (channel >= kTwinChannelLimit) return 0;
  if (channel > 1) return 1;
  if (mode > 1) return 0;
  return bit(ControlReg::C, channel == 0 ? 5 : 7, mode);
}

uint32_t CAsiTwinFpga::TsGetAsiStatus(uint32_t* status, uint32_t channel) {
  if (channel >= kTwinChannelLimit) return 0;
  if (channel > 1) return 1;
  uint32_t word = 0;
  ReadRegister(kStatus16C, &word);
  // Both channels share one word: 0x00800001 gives 1 for channel 0 and 0x80 for channel 1.
  if (status) *status = channel == 0 ? word & 0xFFFF : word >> 16;
  return 1;
}

uint32_t CAsiTwinFpga::TsSetAsiOutputMode(uint32_t mode, uint32_t channel) {
  if (channel > 1) return 0;
  if (mode > 1) return 1;
  return mode_bit(channel == 0 ? 1 : 5, mode);
}

uint32_t CAsiTwinFpga::SetTsCaptureReadPointer(uint32_t pointer, uint32_t channel) {
  if (channel >= kTwinChannelLimit) return 0;
  // Only channel 0's register moved between the maps; channel 1 has one address for both.
  if (channel == 0) return write(new_map() ? kCaptureRead0New : kCaptureRead0Old, pointer);
  if (channel == 1) return write(kCaptureRead, pointer);
  return 1;
}

uint32_t CAsiTwinFpga::GetTsCaptureWritePointer(uint32_t* pointer, uint32_t channel) {
  if (channel >= kTwinChannelLimit) return 0;
  if (channel == 0) return read(kCaptureWrite0, pointer);
  if (channel == 1) return read(kCaptureWrite, pointer);
  // Here *pointer has not been written although the answer is 1, so callers should preset it.
  return 1;
}

uint32_t CAsiTwinFpga::CommitTsCaptureReadPointer(uint32_t channel) {
  if (channel >= kTwinChannelLimit) return 0;
  if (channel == 0) return strobe(ControlReg::B, 2);
  if (channel == 1) return strobe(ControlReg::C, 0);
  return 1;
}

uint32_t CAsiTwinFpga::SetTsPlaybackWritePointer(uint32_t pointer, uint32_t channel) {
  if (channel >= kTwinChannelLimit) return 0;
  if (channel == 0) return write(new_map() ? kPlaybackWrite0New : kPlaybackWrite0Old, pointer);
  if (channel == 1) return write(kPlaybackWrite, pointer);
  return 1;
}

uint32_t CAsiTwinFpga::GetTsPlaybackReadPointer(uint32_t* pointer, uint32_t channel) {
  if (channel >= kTwinChannelLimit) return 0;
  if (channel == 0) return read(kPlaybackRead0, pointer);
  if (channel == 1) return read(kPlaybackRead, pointer);
  return 1;
}

// Strobes B3 or C2; the capture side uses B2 and C0.
uint32_t CAsiTwinFpga::CommitTsPlaybackWritePointer(uint32_t channel) {
  if (channel >= kTwinChannelLimit) return 0;
  if (channel == 0) return strobe(ControlReg::B, 3);
  if (channel == 1) return strobe(ControlReg::C, 2);
  return 1;
}

uint32_t CAsiTwinFpga::TsSetAsiCodeRateTrackStart(uint32_t mode, uint32_t channel) {
  if (channel >= kTwinChannelLimit) return 0;
  if (channel > 1) return 1;
  // Only mode 1 sets the bit; any other mode clears it.
  return mode_bit(channel == 0 ? 0 : 6, mode == 1 ? 1 : 0);
}

uint32_t CAsiTwinFpga::GetCardWatchDogDuration(uint32_t* duration) {
  uint32_t word = 0;
  ReadRegister(kGap168, &word);
  // The division drops the remainder, so a word one below twice the scale reads as 1.
  if (duration) *duration = word / kWatchdogScale;
  return 1;
}

uint32_t CAsiTwinFpga::RaiseControlCBit6() {
  // Clearing first gives a 0 to 1 change even if the bit was already set; it is left at 1.
  bit(ControlReg::C, 6, 0);
  return bit(ControlReg::C, 6, 1);
}

uint32_t CAsiTwinFpga::CardWatchDogEnable(uint32_t enable) {
  // Depending on the model's map, a value such as 2 is either refused or treated as on.
  if (!m_rMap.watchdogAnyValue && enable > 1) return 0;
  return bit(ControlReg::C, 9, enable ? 1 : 0);
}

// Channel 0 has mode bit 4 and channel 1 mode bit 9, as on the one-channel card.
uint32_t CAsiTwinFpga::channel_bit(uint32_t channel, uint32_t value) {
  if (channel >= kTwinChannelLimit) return 0;
  if (channel == 0) return mode_bit(4, value);
  if (channel == 1) return mode_bit(9, value);
  return 1;
}

}  // namespace iosdk
