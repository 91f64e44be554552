// The Xilinx I/O FPGA (card types 0x6000-0x6650) as its register map and I2C master read it back,
// plugged into a card's register file:
// - the ring banks 0x2000-0x5000 (RingModel in the Xilinx layouts: enable and pulse registers
//   from FPGA 0x60200);
// - global control 0x6004, 0 at power-on: either edge of bit 0 resets the card logic (the rings
//   stop and empty, the other bits of their registers stay; the card counts the resets); bit 2
//   rising latches the card clock (10-us units) into 0x601C (low) and 0x6020 (high), at every FPGA
//   version; so does a write of 4 to 0x6050 after a write of 0 (the newer FPGAs' latch); bits 3-7
//   (relays, sync source, route strobe) are storage, as are 0x5004 bits 10-11 and 23-24, 0x4004
//   bits 3-4, 0x6000 bit 28 and 0x1034;
// - 0x6048 echoes what was written (the register self-test), up to its stuck-bit fault;
// - 0x504C: the SDI receiver status, set by tests, or following the row's SDI input (bit 7 the
//   receiver's lock; the Px6300 also sets its own lock bit 0; format code in bits 8-11,
//   picture-rate code in 12-15, bit 16 progressive; 0 while unlocked); the CG cards' SDI input
//   drives 0x3054 in the same form; a test may hold either word at a value;
// - the timing fields the board support programs are storage: 0x5004 (bits 1 and 3-13; below
//   0x60200 bit 1 is the capture ring's request bit), 0x5054 (the capture size: frames are drawn
//   at it), 0x5000 bit 30, 0x3004 bits 3-10, 0x505C bit 3, 0x3060 bit 27, 0x301C/0x3020/0x3028;
// - board inputs (UseInputs): each with the route field (0x5004 bit 10 + 2 x bit 11) and the audio
//   field (0x4004 bit 3 + 2 x bit 4) selecting it; the capture rings fill only from the selected
//   input; an analog input's audio is silence while the card's audio codec is powered down.
//   0x6044 bit 4 follows the HDMI input's lock, bit 5 reads 1 while it is locked and less
//   than a second has passed since its last lock or mode change (or always, while held unstable);
//   on a board whose HDMI input has the receiver's interrupt line, bit 5 is that line instead: 0
//   from a lock or mode change until the receiver's interrupt is cleared (HdmiInterruptCleared),
//   else 1; held unstable, 0;
// - 0x6008 bits 7-8 (the channel index) come from the row's id word;
// - I2C: the word engine (0x605C control, 0x6060 status, 0x6058 write and 0x6064 read command)
//   and the one-byte engine at 0x6024, both on bus 0, sharing the bus with a second master of the
//   card: 0x6000 bit 29 is the host's request (0 requests the bus), 0x6044 bit 3 reads 1 while the
//   second master holds it. An engine started without the bus counts as an arbitration fault.
//   0x6000 bit 30 (sharing, 1 at power-on): while it is 0 the second master stays off the bus
//   (0x6044 bit 3 reads 0) and every engine start is granted, whatever bit 29 says.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Fpga/I2cByteEngine.h"
#include "CardSim/Bus/CardMemory.h"
#include "CardSim/Fpga/I2cWordEngine.h"
#include "CardSim/Fpga/RegisterFile.h"
#include "CardSim/Fpga/RingModel.h"

namespace cardsim {

class XilinxFpgaModel {
 public:
  static constexpr int64_t kForever = std::numeric_limits<int64_t>::max();
  using Clock = std::function<int64_t()>;  // 100-ns units

  XilinxFpgaModel(RegisterFile& regs, CardMemory& memory, std::mutex& lock, I2cBus* bus, Clock now,
                  uint32_t fpgaVersion);

  // A board input of the row: its receiver and the fields that select it; input n reads the
  // rings' source n. An analog input's audio passes the board's audio codec (SetAudioGate).
  enum class InputKind { Hdmi, Sdi, Analog };
  struct BoardInput {
    InputKind kind;
    uint32_t route_field;  // 0x5004 bit 10 + 2 x bit 11
    uint32_t audio_field;  // 0x4004 bit 3 + 2 x bit 4
    uint32_t lock_bit = 7;  // SDI: the board's own lock bit of its status word, beside bit 7
    uint32_t status_register = 0x504C;  // SDI: its status word (the CG cards' own: 0x3054)
    bool interrupt_line = false;  // HDMI: 0x6044 bit 5 is the receiver's interrupt line
  };
  // Called once, at build.
  void UseInputs(const std::vector<BoardInput>& inputs);
  // Standard-definition frames at this pitch in pixels (0: their width). Called once, at build.
  void UseSdPitch(uint32_t pixels) { rings_.SetSdPitch(pixels); }

  // The CG cards' slot ring: the video playback ring (bank 0x3000: status 0x3008, advance 0x3058
  // bit 1, play while 0x305C bit 0) over eight slots of 6,220,800 bytes from card address 0, one
  // slot shown each frame period of the output mode in 0x3004 (format field bits 4-9, bit 10 the
  // 1000/1001 rate; a field without a mode: 40 ms). Called once, at build.
  void UseCgSlots();
  // The frame period of the output mode 0x3004 names, 100-ns units.
  int64_t OutputFramePeriod() const;
  static constexpr uint32_t kCgSlotBytes = 6220800;
  static constexpr uint32_t kOutputControl = 0x3004;

  // Called by the card for every write of 0x6004.
  void GlobalControlWritten(uint32_t before, uint32_t written);

  I2cWordEngine& WordEngine() { return word_engine_; }
  I2cByteEngine& ByteEngine() { return byte_engine_; }
  // The ring banks; their test controls take the card's lock.
  RingModel& Rings() { return rings_; }

  // ---- test controls (under the card's lock)
  // The second master takes the bus for `duration` (100-ns units; kForever: for good).
  void HoldBus(int64_t duration);
  void SetSdiStatus(uint32_t value) { regs_.Poke(kSdiStatus, value); }
  // An SDI status word reads `value` instead of following its input, until released.
  void HoldStatus(uint32_t reg, uint32_t value) { held_status_[reg] = value; }
  void ReleaseStatus(uint32_t reg) { held_status_.erase(reg); }
  // Holds the HDMI status bit 5 at 1 while the HDMI input is locked (at 0 on the interrupt line).
  void SetUnstable(bool on) { unstable_ = on; }
  // The HDMI receiver's interrupt was cleared now.
  void HdmiInterruptCleared() { interrupt_cleared_at_ = now_(); }
  // Bits of the scratch register 0x6048 that read 1 whatever was written.
  void SetStuckScratchBits(uint32_t mask) { stuck_scratch_ = mask; }
  // Moves the card clock against the system clock (100-ns units).
  void StepCardClock(int64_t step) { rings_.AddClockStep(step); }
  // Engines started without the bus (both engines).
  uint32_t ArbitrationFaults() const {
    return word_engine_.ArbitrationFaults() + byte_engine_.ArbitrationFaults();
  }

  static constexpr uint32_t kBusRequest = 0x6000;
  static constexpr uint32_t kBusRequestBit = 1u << 29;
  static constexpr uint32_t kBusShareBit = 1u << 30;
  static constexpr uint32_t kGlobalControl = 0x6004;
  static constexpr uint32_t kTimeLatch = 0x6050;
  static constexpr uint32_t kTimeLatchArm = 0;
  static constexpr uint32_t kTimeLatchFire = 4;
  static constexpr uint32_t kTimeLow = 0x601C;
  static constexpr uint32_t kTimeHigh = 0x6020;
  static constexpr uint32_t kOneByteEngine = 0x6024;
  static constexpr uint32_t kBusBusy = 0x6044;
  static constexpr uint32_t kBusBusyBit = 1u << 3;
  static constexpr uint32_t kScratch = 0x6048;
  static constexpr uint32_t kSdiStatus = 0x504C;
  static constexpr uint32_t kSdiLockedBit = 1u << 7;
  static constexpr uint32_t kHdmiLockBit = 1u << 4;
  static constexpr uint32_t kHdmiChangeBit = 1u << 5;
  static constexpr int64_t kSettleTime = 10000000;  // 1 s in 100-ns units

 private:
  void LatchCardClock();
  uint32_t HdmiStatus() const;
  uint32_t SdiStatus(const SignalSource& source, uint32_t lockBit) const;
  bool Sharing() const;
  bool OtherMasterHolds() const;
  bool Granted() const;

  RegisterFile& regs_;
  Clock now_;
  int64_t hold_until_ = 0;
  uint32_t stuck_scratch_ = 0;
  bool unstable_ = false;
  int hdmi_input_ = -1;  // the rings' source of the HDMI input; -1: none
  bool interrupt_line_ = false;
  int64_t interrupt_cleared_at_ = -1;  // -1: never
  std::map<uint32_t, uint32_t> held_status_;
  I2cWordEngine word_engine_;
  I2cByteEngine byte_engine_;
  RingModel rings_;
};

}  // namespace cardsim
