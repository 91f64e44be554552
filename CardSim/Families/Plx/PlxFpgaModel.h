// FPGA of the PCI-bridge card generation, as the register map reads it back through BAR 3. It is
// the behaviour of the card's register file (storage and access log are the file's):
// - control registers A-D (their addresses come from the card's PCI subsystem ids); control A
//   bit 22 rising latches the card time (10-us units) into 0x68 (low) and 0x100 (high);
// - 0x388 (genlock phase status) and the other plain registers are preset by tests (Poke);
// - queue state registers, preset by tests; bit 29 acknowledges a lock or flush request a
//   settable time after the request bit went to 1 (or never) and drops with the request;
// - time-stamp pairs that a test can make move between the low and the high read;
// - the scratch register 0x50 (echoes; a stuck value is a fault control);
// - the indirect access port over 256 bytes (0x0C nonzero once done, or never);
// - register 0x60: on FPGAs with the line interface the latch (bits 0-2 take effect when bit 3
//   goes 1 -> 0, then bit 5 is set), on the others the byte engine on the card's I2C bus 0 or 1
//   (control B bit 19): bit 9 busy for a byte time, bit 15 set after a send until acknowledged
//   (it stays set on a NAK), bits 16-23 the byte received.
// - register 0x6C bits 0-3: the port of the board's write-only audio device (0 mode, low while a
//   command byte is clocked in; 1 clock; 2 data; 3 auxiliary): eight data bits, least significant
//   first, sampled on clock rises, make a byte; a mode edge starts a new byte.
// - with rings attached (a card's), the queue registers read the rings' status, a capture buffer
//   request is acknowledged only while a buffer waits, control writes move the rings, and
//   0x158/0x15C read the time at which channel 0's output began its current frame.
// Values pass unchanged (this generation's window is not byte-swapped). Times are 100-ns units
// of the card's clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Bus/I2cLineDecoder.h"
#include "CardSim/Fpga/I2cByteEngine.h"
#include "CardSim/Fpga/RegisterBehaviour.h"
#include "CardSim/Fpga/RegisterFile.h"
#include "CardSim/Fpga/RingModel.h"

namespace cardsim {

class PlxFpgaModel : public RegisterBehaviour {
 public:
  using TimeSource = std::function<int64_t()>;
  using Access = RegisterAccess;
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  static constexpr uint32_t kIndirectSize = 256;

  // Register 0x60 is one of two I2C masters, depending on the FPGA build.
  enum class IicMaster { ByteEngine, LineLatch };

  struct Config {
    // Register numbers of control registers A, B, C, D.
    std::array<uint32_t, 4> control = {0x10, 0x90, 0x200, 0x300};
    IicMaster iic = IicMaster::ByteEngine;
    int64_t byte_time = 1000;  // one byte with its acknowledge at 100 kHz, rounded up
  };

  // The layout of a card with these PCI subsystem ids: A and B swap for 0x5456 / 0x2000.
  static Config ForSubsystem(uint16_t subsystemVendor, uint16_t subsystem);

  // Installs its behaviour on `registers` (which must outlive the model).
  PlxFpgaModel(RegisterFile& registers, TimeSource now);
  PlxFpgaModel(RegisterFile& registers, TimeSource now, Config config);

  // A bus access at the card's current time, through the register file.
  uint32_t Read(uint32_t offset) override;
  void Write(uint32_t offset, uint32_t value) override;

  // The card's capture and playback rings in the bridge layout (null: queue registers are storage).
  void AttachRings(RingModel* rings);

  // Called after each control-register write (index 0-3 of A-D, value before, value written), for
  // the card's other engines on those bits.
  using ControlListener = std::function<void(uint32_t control, uint32_t before, uint32_t written)>;
  void SetControlListener(ControlListener listener);

  // The card's I2C buses (0 and 1) that the byte engine drives; null detaches.
  void AttachIicBus(uint32_t index, I2cBus* bus);

  // ---- test controls
  // Storage without an access and without behaviour (queue state presets, time-stamp values). A
  // queue or frame-begin register preset this way reads its preset from then on, not the attached
  // rings'.
  void Poke(uint32_t offset, uint32_t value);
  uint32_t Peek(uint32_t offset) const;
  // Delay from a lock or flush request to bit 29 of its queue register (kNever: no answer).
  void SetAckDelay(uint32_t queueRegister, int64_t delay);
  // The next `reads` reads of `lowRegister` move the pair (low, high) on by `step` right after the
  // low word was read, so the high word read next belongs to a later value.
  void SetPairDrift(uint32_t lowRegister, uint32_t highRegister, uint64_t step, uint32_t reads);
  // Reads of `offset` return `value` whatever is written (a stuck register).
  void StickRegister(uint32_t offset, uint32_t value);
  void UnstickRegister(uint32_t offset);
  // The next reads of `offset` return these values in order, then the register's own behaviour.
  void ScriptReads(uint32_t offset, std::vector<uint32_t> values);
  // Time the indirect port takes for a command (kNever: it never completes).
  void SetIndirectDelay(int64_t delay);
  std::array<uint8_t, kIndirectSize>& IndirectMemory() { return indirect_; }
  // Time from the latch strobe's falling edge to bit 5 (kNever: the latch never reports done).
  void SetLatchDelay(int64_t delay);
  void SetByteTime(int64_t time);
  // The FPGA build's register-0x60 master.
  void SetIicMaster(IicMaster master);

  // ---- line levels (line-latch master): true is high
  bool SdaLine() const;
  bool SclLine() const;
  // A device holding the data line low.
  void HoldSdaLow(bool hold);
  // Bus the byte engine drives now (control B bit 19).
  uint32_t SelectedIicBus() const;
  // The devices' side of the line interface: the transactions and protocol errors it decoded.
  std::vector<I2cLineDecoder::Transaction> LineTransactions() const;
  std::vector<std::string> LineErrors() const;
  void ClearLineLog();

  // Bytes the audio device's port received, in order.
  struct PortByte {
    uint8_t value;
    bool command;  // clocked in while the mode line was low
  };
  std::vector<PortByte> ShadowPortBytes() const;
  void ClearShadowPort();

  // The register file's access log.
  std::vector<Access> Log() const;
  // Accesses of one register, in order.
  std::vector<Access> LogOf(uint32_t offset) const;
  void ClearLog();

 private:
  using ReadBehaviour = std::function<uint32_t(uint32_t stored, int64_t now)>;
  struct Request {
    uint32_t control;  // index 0-3 of A-D
    uint32_t bit;
    uint32_t queue;
  };
  struct Drift {
    uint32_t high;
    uint64_t step;
    uint32_t reads;
  };

  int64_t Now() const { return now_ ? now_() : 0; }
  // Routes reads of `offset` through the fault controls, then `behaviour` (null: storage).
  void HookRead(uint32_t offset, ReadBehaviour behaviour);
  uint32_t OnRead(uint32_t offset, uint32_t stored);
  void OnControlWrite(uint32_t control, uint32_t before, uint32_t written, int64_t now);
  void OnIndirectCommand(uint32_t value, int64_t now);
  uint32_t ReadIic(int64_t now);
  void WriteIic(uint32_t value, int64_t now);
  bool LineSda() const;
  uint32_t SelectedBusLocked() const;

  RegisterFile& regs_;
  TimeSource now_;
  Config config_;
  mutable std::recursive_mutex lock_;

  std::vector<Request> requests_;
  std::map<uint32_t, ReadBehaviour> behaviour_;
  std::map<uint32_t, int64_t> ack_delay_;   // queue register -> delay
  std::map<uint32_t, int64_t> request_at_;  // queue register -> time its request went to 1
  std::map<uint32_t, Drift> drift_;
  std::map<uint32_t, uint32_t> stuck_;
  std::map<uint32_t, std::vector<uint32_t>> scripted_;

  std::array<uint8_t, kIndirectSize> indirect_{};
  int64_t indirect_delay_ = 0;
  int64_t indirect_done_at_ = 0;

  // Line latch.
  uint32_t iic_written_ = 0;
  bool sda_out_ = true;
  bool sda_release_ = true;
  bool scl_ = true;
  bool sda_held_low_ = false;
  int64_t latch_delay_ = 0;
  int64_t latch_done_at_ = 0;

  // Audio device port.
  void OnPortWrite(uint32_t written);
  uint32_t port_lines_ = 0xF;
  uint32_t port_bits_ = 0;
  uint8_t port_shift_ = 0;
  std::vector<PortByte> port_bytes_;

  std::array<I2cBus*, 2> buses_{};
  RingModel* rings_ = nullptr;
  ControlListener control_listener_;
  std::set<uint32_t> preset_;  // queue and frame-begin registers a test preset
  I2cByteEngine byte_engine_;
  I2cLineDecoder decoder_;
};

}  // namespace cardsim
