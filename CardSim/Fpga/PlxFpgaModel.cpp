/*
 * Answers register reads and writes for a simulated FPGA whose acknowledgements, indirect byte
 * accesses and IIC master finish after settable delays. Nothing runs in the background: a write
 * notes when something was asked or will be done, and a later read compares that with the current
 * time. Plain registers live behind Stored and Store, while register 0x60 keeps its state apart
 * from them. Public accessors and controls take the one mutex; ReadLocked, WriteLocked and the IIC
 * helpers expect it to be held already.
 */
#include "CardSim/Fpga/PlxFpgaModel.h"

#include <utility>

namespace cardsim {

namespace {

constexpr uint32_t kIndirectCommand = 0x00;
constexpr uint32_t kIndirectAddress = 0x04;
constexpr uint32_t kIndirectData = 0x08;
constexpr uint32_t kIndirectDone = 0x0C;
constexpr uint32_t kIic = 0x60;
constexpr uint32_t kAckBit = 1u << 29;
constexpr int64_t kDefaultAckDelay = 100;  // 10 us

constexpr uint32_t kControlB = 1;
constexpr uint32_t kIicBusSelectBit = 19;

// Register 0x60.
constexpr uint32_t kLineDataOut = 1u << 0;
constexpr uint32_t kLineRelease = 1u << 1;
constexpr uint32_t kLineClock = 1u << 2;
constexpr uint32_t kLineStrobe = 1u << 3;
constexpr uint32_t kLineDataIn = 1u << 4;
constexpr uint32_t kLineDone = 1u << 5;
constexpr uint32_t kGo = 0x01;
constexpr uint32_t kNoAck = 0x08;
constexpr uint32_t kSend = 0x10;
constexpr uint32_t kReceive = 0x20;
constexpr uint32_t kStop = 0x40;
constexpr uint32_t kStart = 0x80;
constexpr uint32_t kBusy = 1u << 9;
constexpr uint32_t kNotAcked = 1u << 15;

}  // namespace

PlxFpgaModel::Config PlxFpgaModel::ForSubsystem(uint16_t subsystemVendor, uint16_t subsystem) {
  Config config;
  // The position in this array is the control index that requests_ and kControlB use, so on this
  // board control index 1 is register 0x10.
  if (subsystemVendor == 0x5456 && subsystem == 0x2000) config.control = {0x90, 0x10, 0x200, 0x300};
  return config;
}

PlxFpgaModel::PlxFpgaModel(TimeSource now) : PlxFpgaModel(std::move(now), Config{}) {}

PlxFpgaModel::PlxFpgaModel(TimeSource now, Config config) : now_(std::move(now)), config_(config) {
  // Lock and flush requests and the queue registers that acknowledge them (control index, bit).
  requests_ = {
      {1, 5, 0x94},  {2, 1, 0x204}, {1, 9, 0xC0},  {3, 9, 0x304},   // capture buffer locks
      {1, 6, 0x98},  {2, 3, 0x250}, {1, 10, 0xC4}, {3, 10, 0x358},  // playback flushes
  };
  // An entry such as {1, 5, 0x94} means that bit 5 of control index 1 is acknowledged by bit 29 of
  // register 0x94. The delay is kept per queue register, not per request bit.
  for (const Request& r : requests_) ack_delay_[r.queue] = kDefaultAckDelay;
}

void PlxFpgaModel::AttachIicBus(uint32_t index, I2cBus* bus) {
  std::lock_guard<std::mutex> g(lock_);
  // An index past the array is ignored. The pointer is used by later byte commands, so the bus
  // must live as long as they can come.
  if (index < buses_.size()) buses_[index] = bus;
}

uint32_t PlxFpgaModel::Read(uint32_t offset) {
  // The clock runs before the lock is taken, so a time source that calls back into the model does
  // not deadlock. Without a clock the time stays 0, and a positive acknowledge delay never
  // elapses.
  int64_t now = now_ ? now_() : 0;
  std::lock_guard<std::mutex> g(lock_);
  uint32_t value;
  // A scripted value comes first, then a stuck one, then the model. The first two skip ReadLocked,
  // so such a read neither advances a drift nor moves a received IIC byte into view.
  auto script = scripted_.find(offset);
  if (script != scripted_.end() && !script->second.empty()) {
    value = script->second.front();
    script->second.erase(script->second.begin());
  } else if (auto stuck = stuck_.find(offset); stuck != stuck_.end()) {
    value = stuck->second;
  } else {
    value = ReadLocked(offset, now);
  }
  log_.push_back({now, false, offset, value});
  return value;
}

void PlxFpgaModel::Write(uint32_t offset, uint32_t value) {
  int64_t now = now_ ? now_() : 0;
  std::lock_guard<std::mutex> g(lock_);
  log_.push_back({now, true, offset, value});
  // Scripts and stuck values override only what Read returns; the write still takes effect
  // underneath and shows once they are gone.
  WriteLocked(offset, value, now);
}

uint32_t PlxFpgaModel::ReadLocked(uint32_t offset, int64_t now) {
  if (offset == kIic) return ReadIic(now);
  if (offset == kIndirectDone) return now >= indirect_done_at_ ? 1u : 0u;
  uint32_t value = Stored(offset);
  auto asked = request_at_.find(offset);
  if (asked != request_at_.end()) {
    int64_t delay = ack_delay_[offset];
    // With a request at 1000 and a delay of 100, bit 29 appears in reads from 1100 on. It is
    // computed at each read until the request bit is cleared.
    if (delay != kNever && now - asked->second >= delay) value |= kAckBit;
  }
  auto drift = drift_.find(offset);
  if (drift != drift_.end() && drift->second.reads > 0) {
    Drift& d = drift->second;
    // The caller gets the value from before the step. With high 0, low 0xFFFFFFFF and step 1, this
    // read returns 0xFFFFFFFF and leaves high 1, low 0, so reading low and then high gives a torn
    // pair.
    uint64_t pair = (static_cast<uint64_t>(Stored(d.high)) << 32 | value) + d.step;
    Store(offset, static_cast<uint32_t>(pair));
    Store(d.high, static_cast<uint32_t>(pair >> 32));
    // UINT32_MAX keeps the drift going without end; a smaller count runs down to 0 and the pair
    // then stands still.
    if (d.reads != UINT32_MAX) d.reads--;
  }
  return value;
}

void PlxFpgaModel::WriteLocked(uint32_t offset, uint32_t value, int64_t now) {
  if (offset == kIic) {
    WriteIic(value, now);
    return;
  }
  uint32_t old = Stored(offset);
  Store(offset, value);
  for (uint32_t c = 0; c < config_.control.size(); c++) {
    if (config_.control[c] != offset) continue;
    for (const Request& r : requests_) {
      if (r.control != c) continue;
      bool was = old >> r.bit & 1u;
      bool is = value >> r.bit & 1u;
      // Only a 0 to 1 change starts the delay, which is why the old value was fetched before the
      // store. Writing the register again with the bit still set does not restart it.
      if (is && !was) request_at_[r.queue] = now;
      if (!is) request_at_.erase(r.queue);
    }
  }
  if (offset == kIndirectCommand && (value == 1 || value == 2)) {
    // The mask wraps the address into the array and relies on kIndirectSize being a power of two.
    uint32_t address = Stored(kIndirectAddress) & (kIndirectSize - 1);
    if (value == 1) {
      indirect_[address] = static_cast<uint8_t>(Stored(kIndirectData));
    } else {
      Store(kIndirectData, indirect_[address]);
    }
    // The byte has already moved; only the done flag at 0x0C waits. With a delay of 30 at time
    // 500, it reads 1 from 530 on.
    indirect_done_at_ = indirect_delay_ == kNever ? kNever : now + indirect_delay_;
  }
}

// ---------------------------------------------------------------- register 0x60

bool PlxFpgaModel::LineSda() const { return (sda_release_ || sda_out_) && !sda_held_low_; }

uint32_t PlxFpgaModel::ReadIic(int64_t now) {
  if (config_.iic == IicMaster::LineLatch) {
    // Bits 0 to 3 read back as last written, even before a strobe has passed them to the lines;
    // bit 4 shows the actual data line.
    uint32_t value = iic_written_ & (kLineDataOut | kLineRelease | kLineClock | kLineStrobe);
    if (LineSda()) value |= kLineDataIn;
    if (now >= latch_done_at_) value |= kLineDone;
    return value;
  }
  bool busy = now < busy_until_;
  // The received byte reaches bits 16 to 23 only when the engine is idle; until then they show the
  // byte before it.
  if (!busy && receive_pending_) {
    received_ = receiving_;
    receive_pending_ = false;
  }
  uint32_t value = static_cast<uint32_t>(received_) << 16;
  if (busy) value |= kBusy;
  // A sent byte reads as not acknowledged while the engine is busy, so bit 15 means something only
  // once bit 9 is clear.
  if (sent_ && (busy || !acked_)) value |= kNotAcked;
  return value;
}

void PlxFpgaModel::WriteIic(uint32_t value, int64_t now) {
  if (config_.iic == IicMaster::LineLatch) {
    bool strobe_was = iic_written_ & kLineStrobe;
    iic_written_ = value;
    if (value & kLineStrobe) {
      // Raising the strobe clears done, and the lines change only when it falls. Writing 0x0F and
      // then 0x07 therefore drives data high, releases it and raises the clock with the second
      // write.
      if (!strobe_was) latch_done_at_ = kNever;
    } else if (strobe_was) {
      sda_out_ = value & kLineDataOut;
      sda_release_ = value & kLineRelease;
      scl_ = value & kLineClock;
      latch_done_at_ = latch_delay_ == kNever ? kNever : now + latch_delay_;
    }
    return;
  }
  if (!(value & kGo) || now < busy_until_) return;  // no command, or the engine is busy
  RunByteCommand(value, now);
}

// Runs the whole command on the bus at once, in the order start, send, receive, stop; only its
// result is held back for the byte time. For example, 0xA091 holds start, send and go, with 0xA0
// as the byte to send.
void PlxFpgaModel::RunByteCommand(uint32_t value, int64_t now) {
  // An earlier byte that no read has collected yet is published first, before receiving_ is
  // overwritten.
  if (receive_pending_) {
    received_ = receiving_;
    receive_pending_ = false;
  }
  I2cBus* bus = buses_[SelectedIicBus()];
  if (value & kStart && bus) bus->Start();
  sent_ = value & kSend;
  acked_ = false;
  if (sent_) acked_ = bus ? bus->WriteByte(static_cast<uint8_t>(value >> 8)) : false;
  if (value & kReceive) {
    // With no bus attached the byte reads as 0xFF, like an undriven line.
    receiving_ = bus ? bus->ReadByte(!(value & kNoAck)) : 0xFF;
    receive_pending_ = true;
  }
  if (value & kStop && bus) bus->Stop();
  busy_until_ = now + config_.byte_time;
}

uint32_t PlxFpgaModel::SelectedIicBus() const {
  return Stored(config_.control[kControlB]) >> kIicBusSelectBit & 1u;
}

bool PlxFpgaModel::SdaLine() const {
  std::lock_guard<std::mutex> g(lock_);
  return LineSda();
}

bool PlxFpgaModel::SclLine() const {
  std::lock_guard<std::mutex> g(lock_);
  return scl_;
}

void PlxFpgaModel::HoldSdaLow(bool hold) {
  std::lock_guard<std::mutex> g(lock_);
  sda_held_low_ = hold;
}

// ---------------------------------------------------------------- controls

void PlxFpgaModel::Poke(uint32_t offset, uint32_t value) {
  std::lock_guard<std::mutex> g(lock_);
  // Stored without the request and indirect command handling of WriteLocked, and without a log
  // entry. The next Write of a control register compares its bits with this value.
  Store(offset, value);
}

uint32_t PlxFpgaModel::Peek(uint32_t offset) const {
  std::lock_guard<std::mutex> g(lock_);
  return Stored(offset);
}

void PlxFpgaModel::SetAckDelay(uint32_t queueRegister, int64_t delay) {
  std::lock_guard<std::mutex> g(lock_);
  // Looked up at each read, so it also applies to a request already waiting. The indirect, latch
  // and byte times instead count from the next operation, whose end is fixed when it starts.
  ack_delay_[queueRegister] = delay;
}

void PlxFpgaModel::SetPairDrift(uint32_t lowRegister, uint32_t highRegister, uint64_t step, uint32_t reads) {
  std::lock_guard<std::mutex> g(lock_);
  drift_[lowRegister] = {highRegister, step, reads};
}

void PlxFpgaModel::StickRegister(uint32_t offset, uint32_t value) {
  std::lock_guard<std::mutex> g(lock_);
  stuck_[offset] = value;
}

void PlxFpgaModel::UnstickRegister(uint32_t offset) {
  std::lock_guard<std::mutex> g(lock_);
  stuck_.erase(offset);
}

void PlxFpgaModel::ScriptReads(uint32_t offset, std::vector<uint32_t> values) {
  std::lock_guard<std::mutex> g(lock_);
  scripted_[offset] = std::move(values);
}

void PlxFpgaModel::SetIndirectDelay(int64_t delay) {
  std::lock_guard<std::mutex> g(lock_);
  indirect_delay_ = delay;
}

void PlxFpgaModel::SetLatchDelay(int64_t delay) {
  std::lock_guard<std::mutex> g(lock_);
  latch_delay_ = delay;
}

void PlxFpgaModel::SetByteTime(int64_t time) {
  std::lock_guard<std::mutex> g(lock_);
  config_.byte_time = time;
}

void PlxFpgaModel::SetIicMaster(IicMaster master) {
  std::lock_guard<std::mutex> g(lock_);
  config_.iic = master;
}

std::vector<PlxFpgaModel::Access> PlxFpgaModel::Log() const {
  std::lock_guard<std::mutex> g(lock_);
  return log_;
}

std::vector<PlxFpgaModel::Access> PlxFpgaModel::LogOf(uint32_t offset) const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<Access> out;
  for (const Access& a : log_)
    if (a.offset == offset) out.push_back(a);
  return out;
}

void PlxFpgaModel::ClearLog() {
  std::lock_guard<std::mutex> g(lock_);
  log_.clear();
}

}  // namespace cardsim
