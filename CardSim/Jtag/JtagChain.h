// A JTAG chain of one to four test access ports that share TCK and TMS; TDI enters device 0 and
// TDO leaves the last device. Each TAP has an instruction register of settable length (captures
// ...01), BYPASS (all ones), IDCODE (selected at reset) and a configuration register written at
// Update-DR under the CONFIG instruction. TMS and TDI are sampled on TCK's rising edge; TDO changes
// after the falling edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cardsim {

struct JtagTapConfig {
  uint32_t idcode;
  uint32_t irLength = 10;
  uint32_t configBits = 4096;
};

class JtagChain {
 public:
  static constexpr uint32_t kIdcode = 0x006;
  static constexpr uint32_t kConfig = 0x002;

  explicit JtagChain(const std::vector<JtagTapConfig>& devices);

  // Line levels as the cable or the bridge drives them.
  void set_tms(bool level) { tms_ = level; }
  void set_tdi(bool level) { tdi_ = level; }
  void set_tck(bool level);
  bool tdo() const;
  // One whole clock: TDO as seen before the rising edge.
  bool clock(bool tms, bool tdi);

  // TAP state, numbered as the byte code numbers it (0 Test-Logic-Reset ... 15 Update-IR).
  int state() const { return state_; }
  uint64_t rising_edges() const { return rises_; }
  uint32_t instruction(size_t device) const { return devices_[device].instruction; }
  // Configuration register contents, bit i in bit (i mod 8) of byte i / 8.
  std::vector<uint8_t> config(size_t device) const;
  size_t size() const { return devices_.size(); }

  // Faults.
  void set_stuck_tdo(int level) { stuck_ = level; }  // -1: off
  void flip_config_bit(size_t device, uint32_t bit);
  void set_absent(size_t device, bool absent) { devices_[device].absent = absent; }

 private:
  struct ShiftRegister {
    std::vector<uint8_t> bits;
    size_t head = 0;
    size_t length() const { return bits.size(); }
    bool out() const { return bits.empty() ? false : bits[head]; }
    bool shift(bool in);
    void load(const std::vector<uint8_t>& value);
    void load_word(uint64_t value, size_t length);
    std::vector<uint8_t> value() const;
  };
  struct Device {
    JtagTapConfig tap;
    uint32_t instruction;
    ShiftRegister ir;
    ShiftRegister dr;
    std::vector<uint8_t> config;  // one byte per bit
    bool absent = false;
  };

  void rising_edge();
  void falling_edge();

  std::vector<Device> devices_;
  int state_ = 0;
  bool tck_ = false;
  bool tms_ = true;
  bool tdi_ = false;
  bool tdo_ = false;
  int stuck_ = -1;
  uint64_t rises_ = 0;
};

}  // namespace cardsim
