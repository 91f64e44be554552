#include "CardSim/Families/Plx/PlxFpgaModel.h"

#include <utility>

#include "Platform/Kernel/hw_poll.h"

namespace cardsim {

namespace {

constexpr uint32_t kIndirectCommand = 0x00;
constexpr uint32_t kIndirectAddress = 0x04;
constexpr uint32_t kIndirectData = 0x08;
constexpr uint32_t kIndirectDone = 0x0C;
constexpr uint32_t kIic = 0x60;
constexpr uint32_t kPort = 0x6C;
constexpr uint32_t kPortMode = 1u << 0;
constexpr uint32_t kPortClock = 1u << 1;
constexpr uint32_t kPortData = 1u << 2;
constexpr uint32_t kAckBit = 1u << 29;
constexpr uint32_t kEmptyBit = 1u << 30;
constexpr int64_t kDefaultAckDelay = 100;  // 10 us

constexpr uint32_t kControlA = 0;
constexpr uint32_t kControlB = 1;
constexpr uint32_t kTimeLatch = 1u << 22;  // control A: latches the card time into 0x68 / 0x100
constexpr uint32_t kTimeLow = 0x68;
constexpr uint32_t kTimeHigh = 0x100;
constexpr uint32_t kIicBusSelectBit = 19;
constexpr uint32_t kFrameBeginLow = 0x158;  // the output's current frame begin, 10-us units
constexpr uint32_t kFrameBeginHigh = 0x15C;

// Register 0x60.
constexpr uint32_t kLineDataOut = 1u << 0;
constexpr uint32_t kLineRelease = 1u << 1;
constexpr uint32_t kLineClock = 1u << 2;
constexpr uint32_t kLineStrobe = 1u << 3;
constexpr uint32_t kLineDataIn = 1u << 4;
constexpr uint32_t kLineDone = 1u << 5;

}  // namespace

PlxFpgaModel::Config PlxFpgaModel::ForSubsystem(uint16_t subsystemVendor, uint16_t subsystem) {
  Config config;
  if (subsystemVendor == 0x5456 && subsystem == 0x2000) config.control = {0x90, 0x10, 0x200, 0x300};
  return config;
}

PlxFpgaModel::PlxFpgaModel(RegisterFile& registers, TimeSource now)
    : PlxFpgaModel(registers, std::move(now), Config{}) {}

PlxFpgaModel::PlxFpgaModel(RegisterFile& registers, TimeSource now, Config config)
    : regs_(registers),
      now_(std::move(now)),
      config_(config),
      byte_engine_([this] { return buses_[SelectedBusLocked()]; }),
      decoder_([this] { return buses_[SelectedBusLocked()]; }) {
  byte_engine_.SetByteTime(config_.byte_time);
  // Lock and flush requests and the queue registers that acknowledge them (control index, bit).
  requests_ = {
      {1, 5, 0x94},  {2, 1, 0x204}, {1, 9, 0xC0},  {3, 9, 0x304},   // capture buffer locks
      {1, 6, 0x98},  {2, 3, 0x250}, {1, 10, 0xC4}, {3, 10, 0x358},  // playback flushes
  };
  for (const Request& r : requests_) {
    ack_delay_[r.queue] = kDefaultAckDelay;
    uint32_t queue = r.queue;
    const bool capture = &r - requests_.data() < 4;
    HookRead(queue, [this, queue, capture](uint32_t stored, int64_t now) {
      bool waiting = true;
      if (rings_ && !preset_.count(queue)) {
        rings_->StatusAt(queue, &stored);
        stored &= ~kAckBit;
        waiting = !capture || !(stored & kEmptyBit);
      }
      auto asked = request_at_.find(queue);
      if (asked == request_at_.end() || !waiting) return stored;
      int64_t delay = ack_delay_[queue];
      if (delay == kNever) return stored;
      if (now - asked->second >= delay) return stored | kAckBit;
      hwsim::state_changes_in(asked->second + delay - now);  // a poll looks again at the acknowledge
      return stored;
    });
  }
  for (uint32_t c = 0; c < config_.control.size(); c++) {
    regs_.OnWrite(config_.control[c], [this, c](uint32_t, uint32_t before, uint32_t written) {
      std::lock_guard<std::recursive_mutex> g(lock_);
      OnControlWrite(c, before, written, Now());
      if (rings_) rings_->ControlWritten(config_.control[c], before, written);
      if (control_listener_) control_listener_(c, before, written);
    });
  }
  regs_.OnWrite(kIndirectCommand, [this](uint32_t, uint32_t, uint32_t written) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    OnIndirectCommand(written, Now());
  });
  HookRead(kIndirectDone, [this](uint32_t, int64_t now) {
    if (now >= indirect_done_at_) return 1u;
    if (indirect_done_at_ != kNever) hwsim::state_changes_in(indirect_done_at_ - now);
    return 0u;
  });
  regs_.OnWrite(kPort, [this](uint32_t, uint32_t, uint32_t written) { OnPortWrite(written); });
  regs_.OnWrite(kIic, [this](uint32_t, uint32_t, uint32_t written) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    WriteIic(written, Now());
  });
  HookRead(kIic, [this](uint32_t, int64_t now) { return ReadIic(now); });
  for (uint32_t reg : {kFrameBeginLow, kFrameBeginHigh})
    HookRead(reg, [this, reg](uint32_t stored, int64_t) {
      return rings_ && !preset_.count(reg) ? rings_->OutputFrameBegin(reg == kFrameBeginHigh) : stored;
    });
}

uint32_t PlxFpgaModel::Read(uint32_t offset) { return regs_.Read(offset, Now()); }

void PlxFpgaModel::Write(uint32_t offset, uint32_t value) { regs_.Write(offset, value, Now()); }

void PlxFpgaModel::OnPortWrite(uint32_t written) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  const uint32_t before = port_lines_;
  port_lines_ = written;
  if ((before ^ written) & kPortMode) {
    port_bits_ = 0;
    port_shift_ = 0;
  }
  if (!(before & kPortClock) && (written & kPortClock)) {
    if (written & kPortData) port_shift_ |= static_cast<uint8_t>(1u << port_bits_);
    if (++port_bits_ == 8) {
      port_bytes_.push_back({port_shift_, !(written & kPortMode)});
      port_bits_ = 0;
      port_shift_ = 0;
    }
  }
}

std::vector<PlxFpgaModel::PortByte> PlxFpgaModel::ShadowPortBytes() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return port_bytes_;
}

void PlxFpgaModel::ClearShadowPort() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  port_bytes_.clear();
}

void PlxFpgaModel::AttachRings(RingModel* rings) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  rings_ = rings;
}

void PlxFpgaModel::SetControlListener(ControlListener listener) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  control_listener_ = std::move(listener);
}

void PlxFpgaModel::AttachIicBus(uint32_t index, I2cBus* bus) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (index < buses_.size()) buses_[index] = bus;
}

void PlxFpgaModel::HookRead(uint32_t offset, ReadBehaviour behaviour) {
  if (behaviour) behaviour_[offset] = std::move(behaviour);
  regs_.OnRead(offset, [this](uint32_t off, uint32_t stored) { return OnRead(off, stored); });
}

uint32_t PlxFpgaModel::OnRead(uint32_t offset, uint32_t stored) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto script = scripted_.find(offset);
  if (script != scripted_.end() && !script->second.empty()) {
    uint32_t value = script->second.front();
    script->second.erase(script->second.begin());
    return value;
  }
  if (auto stuck = stuck_.find(offset); stuck != stuck_.end()) return stuck->second;
  int64_t now = Now();
  auto behaviour = behaviour_.find(offset);
  return behaviour != behaviour_.end() ? behaviour->second(stored, now) : stored;
}

void PlxFpgaModel::OnControlWrite(uint32_t control, uint32_t before, uint32_t written, int64_t now) {
  if (control == kControlA && (~before & written & kTimeLatch)) {
    const uint64_t clock = static_cast<uint64_t>(now) / 100;  // 10-us units
    regs_.Poke(kTimeLow, static_cast<uint32_t>(clock));
    regs_.Poke(kTimeHigh, static_cast<uint32_t>(clock >> 32));
  }
  for (const Request& r : requests_) {
    if (r.control != control) continue;
    bool was = before >> r.bit & 1u;
    bool is = written >> r.bit & 1u;
    if (is && !was) request_at_[r.queue] = now;
    if (!is) request_at_.erase(r.queue);
  }
}

void PlxFpgaModel::OnIndirectCommand(uint32_t value, int64_t now) {
  if (value != 1 && value != 2) return;
  uint32_t address = regs_.Peek(kIndirectAddress) & (kIndirectSize - 1);
  if (value == 1) {
    indirect_[address] = static_cast<uint8_t>(regs_.Peek(kIndirectData));
  } else {
    regs_.Poke(kIndirectData, indirect_[address]);
  }
  indirect_done_at_ = indirect_delay_ == kNever ? kNever : now + indirect_delay_;
}

// ---------------------------------------------------------------- register 0x60

bool PlxFpgaModel::LineSda() const { return (sda_release_ || sda_out_) && decoder_.DeviceSda() && !sda_held_low_; }

uint32_t PlxFpgaModel::ReadIic(int64_t now) {
  if (config_.iic == IicMaster::LineLatch) {
    uint32_t value = iic_written_ & (kLineDataOut | kLineRelease | kLineClock | kLineStrobe);
    if (LineSda()) value |= kLineDataIn;
    if (now >= latch_done_at_) {
      value |= kLineDone;
    } else if (latch_done_at_ != kNever) {
      hwsim::state_changes_in(latch_done_at_ - now);
    }
    return value;
  }
  return byte_engine_.Read(now);
}

void PlxFpgaModel::WriteIic(uint32_t value, int64_t now) {
  if (config_.iic == IicMaster::LineLatch) {
    bool strobe_was = iic_written_ & kLineStrobe;
    iic_written_ = value;
    if (value & kLineStrobe) {
      if (!strobe_was) latch_done_at_ = kNever;
    } else if (strobe_was) {
      sda_out_ = value & kLineDataOut;
      sda_release_ = value & kLineRelease;
      scl_ = value & kLineClock;
      decoder_.Lines(sda_release_ || sda_out_, scl_);
      latch_done_at_ = latch_delay_ == kNever ? kNever : now + latch_delay_;
    }
    return;
  }
  byte_engine_.Write(value, now);
}

uint32_t PlxFpgaModel::SelectedBusLocked() const {
  return regs_.Peek(config_.control[kControlB]) >> kIicBusSelectBit & 1u;
}

uint32_t PlxFpgaModel::SelectedIicBus() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return SelectedBusLocked();
}

bool PlxFpgaModel::SdaLine() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return LineSda();
}

bool PlxFpgaModel::SclLine() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return scl_;
}

std::vector<I2cLineDecoder::Transaction> PlxFpgaModel::LineTransactions() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return decoder_.Transactions();
}

std::vector<std::string> PlxFpgaModel::LineErrors() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return decoder_.Errors();
}

void PlxFpgaModel::ClearLineLog() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  decoder_.ClearLog();
}

void PlxFpgaModel::HoldSdaLow(bool hold) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  sda_held_low_ = hold;
}

// ---------------------------------------------------------------- controls

void PlxFpgaModel::Poke(uint32_t offset, uint32_t value) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  regs_.Poke(offset, value);
  for (const Request& r : requests_)
    if (r.queue == offset) preset_.insert(offset);
  if (offset == kFrameBeginLow || offset == kFrameBeginHigh) preset_.insert(offset);
}

uint32_t PlxFpgaModel::Peek(uint32_t offset) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return regs_.Peek(offset);
}

void PlxFpgaModel::SetAckDelay(uint32_t queueRegister, int64_t delay) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  ack_delay_[queueRegister] = delay;
}

void PlxFpgaModel::SetPairDrift(uint32_t lowRegister, uint32_t highRegister, uint64_t step, uint32_t reads) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  drift_[lowRegister] = {highRegister, step, reads};
  HookRead(lowRegister, [this, lowRegister](uint32_t stored, int64_t) {
    Drift& d = drift_[lowRegister];
    if (d.reads == 0) return stored;
    uint64_t pair = (static_cast<uint64_t>(regs_.Peek(d.high)) << 32 | stored) + d.step;
    regs_.Poke(lowRegister, static_cast<uint32_t>(pair));
    regs_.Poke(d.high, static_cast<uint32_t>(pair >> 32));
    if (d.reads != UINT32_MAX) d.reads--;
    return stored;
  });
}

void PlxFpgaModel::StickRegister(uint32_t offset, uint32_t value) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  stuck_[offset] = value;
  HookRead(offset, nullptr);
}

void PlxFpgaModel::UnstickRegister(uint32_t offset) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  stuck_.erase(offset);
}

void PlxFpgaModel::ScriptReads(uint32_t offset, std::vector<uint32_t> values) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  scripted_[offset] = std::move(values);
  HookRead(offset, nullptr);
}

void PlxFpgaModel::SetIndirectDelay(int64_t delay) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  indirect_delay_ = delay;
}

void PlxFpgaModel::SetLatchDelay(int64_t delay) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  latch_delay_ = delay;
}

void PlxFpgaModel::SetByteTime(int64_t time) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  config_.byte_time = time;
  byte_engine_.SetByteTime(time);
}

void PlxFpgaModel::SetIicMaster(IicMaster master) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  config_.iic = master;
}

std::vector<PlxFpgaModel::Access> PlxFpgaModel::Log() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return regs_.Log();
}

std::vector<PlxFpgaModel::Access> PlxFpgaModel::LogOf(uint32_t offset) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::vector<Access> out;
  for (const Access& a : regs_.Log())
    if (a.offset == offset) out.push_back(a);
  return out;
}

void PlxFpgaModel::ClearLog() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  regs_.ClearLog();
}

}  // namespace cardsim
