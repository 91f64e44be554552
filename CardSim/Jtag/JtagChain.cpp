/*
 * Simulates the chain at the level of single TCK edges. A rising edge captures or shifts according
 * to the current TAP state and then moves to the next; the falling edge that follows applies
 * updates and drives TDO. clock() strings these together for one bit.
 */
#include "CardSim/Jtag/JtagChain.h"

namespace cardsim {

namespace {
// Indexed by the current state. Five clocks with TMS high reach reset from anywhere, for example
// 4, 5, 8, 2, 9, 0.
constexpr int kNextTms1[16] = {0, 2, 9, 5, 5, 8, 7, 8, 2, 0, 12, 12, 15, 14, 15, 2};
constexpr int kNextTms0[16] = {1, 1, 3, 4, 4, 6, 6, 4, 1, 10, 11, 11, 13, 13, 11, 1};
enum { kReset = 0, kCaptureDr = 3, kShiftDr = 4, kUpdateDr = 8, kCaptureIr = 10, kShiftIr = 11, kUpdateIr = 15 };
}  // namespace

// Works as a ring: the bit at head leaves and the new one takes its slot, so nothing is moved.
// With bits 1, 0, 0, shifting in 1 returns 1, and value() then reads 0, 0, 1.
bool JtagChain::ShiftRegister::shift(bool in) {
  if (bits.empty()) return in;
  bool o = bits[head];
  bits[head] = in;
  head = (head + 1) % bits.size();
  return o;
}

void JtagChain::ShiftRegister::load(const std::vector<uint8_t>& value) {
  bits = value;
  head = 0;
}

void JtagChain::ShiftRegister::load_word(uint64_t value, size_t length) {
  bits.assign(length, 0);
  for (size_t i = 0; i < length && i < 64; i++) bits[i] = (value >> i) & 1;
  head = 0;
}

std::vector<uint8_t> JtagChain::ShiftRegister::value() const {
  std::vector<uint8_t> v(bits.size());
  for (size_t i = 0; i < bits.size(); i++) v[i] = bits[(head + i) % bits.size()];
  return v;
}

JtagChain::JtagChain(const std::vector<JtagTapConfig>& devices) {
  for (const JtagTapConfig& tap : devices) {
    Device d;
    d.tap = tap;
    d.instruction = kIdcode;
    d.ir.load_word(1, tap.irLength);
    d.dr.load_word(0, 1);
    d.config.assign(tap.configBits, 0);
    devices_.push_back(d);
  }
}

void JtagChain::set_tck(bool level) {
  if (level == tck_) return;
  tck_ = level;
  if (level) rising_edge();
  else falling_edge();
}

bool JtagChain::tdo() const { return stuck_ >= 0 ? stuck_ != 0 : tdo_; }

bool JtagChain::clock(bool tms, bool tdi) {
  set_tms(tms);
  set_tdi(tdi);
  bool out = tdo();
  set_tck(true);
  set_tck(false);
  return out;
}

std::vector<uint8_t> JtagChain::config(size_t device) const {
  const std::vector<uint8_t>& bits = devices_[device].config;
  std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); i++)
    if (bits[i]) bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | 1u << (i % 8));
  return bytes;
}

void JtagChain::flip_config_bit(size_t device, uint32_t bit) { devices_[device].config[bit] ^= 1; }

void JtagChain::rising_edge() {
  rises_++;
  bool in = tdi_;
  // The action belongs to the state before the transition, so the clock that leaves a shift state
  // with TMS high still shifts the last bit.
  switch (state_) {
    case kCaptureDr:
      for (Device& d : devices_) {
        if (d.instruction == kIdcode) d.dr.load_word(d.tap.idcode, 32);
        else if (d.instruction == kConfig) d.dr.load(d.config);
        else d.dr.load_word(0, 1);
      }
      break;
    case kShiftDr:
      // Each device's outgoing bit becomes the next one's input.
      for (Device& d : devices_)
        if (!d.absent) in = d.dr.shift(in);
      break;
    case kCaptureIr:
      for (Device& d : devices_) d.ir.load_word(1, d.tap.irLength);
      break;
    case kShiftIr:
      for (Device& d : devices_)
        if (!d.absent) in = d.ir.shift(in);
      break;
    default:
      break;
  }
  state_ = tms_ ? kNextTms1[state_] : kNextTms0[state_];
  if (state_ == kReset)
    for (Device& d : devices_) d.instruction = kIdcode;
}

// state_ is already the one entered on the rising edge, so an update happens once per visit.
void JtagChain::falling_edge() {
  if (state_ == kUpdateDr) {
    for (Device& d : devices_)
      if (d.instruction == kConfig && d.dr.length() == d.config.size()) d.config = d.dr.value();
  } else if (state_ == kUpdateIr) {
    for (Device& d : devices_) {
      std::vector<uint8_t> v = d.ir.value();
      uint32_t code = 0;
      for (size_t i = 0; i < v.size() && i < 32; i++) code |= static_cast<uint32_t>(v[i]) << i;
      d.instruction = code;
    }
  }
  tdo_ = false;
  // The last present device drives TDO; out() only peeks, and the next rising edge shifts out that
  // same bit.
  for (auto it = devices_.rbegin(); it != devices_.rend(); ++it) {
    if (it->absent) continue;
    if (state_ == kShiftDr) tdo_ = it->dr.out();
    else if (state_ == kShiftIr) tdo_ = it->ir.out();
    break;
  }
}

}  // namespace cardsim
