#include "CardSim/Families/Xilinx/XilinxFpgaModel.h"

#include <utility>

namespace cardsim {

namespace {

constexpr uint32_t kResetBit = 1u << 0;
constexpr uint32_t kLatchBit = 1u << 2;
constexpr int64_t kDefaultFramePeriod = 400000;  // 40 ms

// Frames a second (x 1000) of the output control's format field (bits 4-9).
struct OutputRate {
  uint32_t field, millihertz;
};
constexpr OutputRate kOutputRates[] = {
    {0x1E0, 29970}, {0x1D0, 25000}, {0x0C0, 24000}, {0x0B0, 25000}, {0x0A0, 30000},
    {0x090, 50000}, {0x070, 60000}, {0x050, 25000}, {0x030, 25000}, {0x020, 30000},
    {0x040, 30000}, {0x060, 24000}, {0x250, 50000}, {0x240, 60000},
};
constexpr uint32_t kFormatField = 0x3F0;
constexpr uint32_t kRateFlag = 1u << 10;
constexpr uint32_t kSdFlag = 1u << 8;

}  // namespace

XilinxFpgaModel::XilinxFpgaModel(RegisterFile& regs, CardMemory& memory, std::mutex& lock, I2cBus* bus, Clock now,
                                 uint32_t fpgaVersion)
    : regs_(regs),
      now_(std::move(now)),
      word_engine_(regs, I2cWordEngine::kXilinx, bus, now_, [this] { return Granted(); }),
      byte_engine_([bus] { return bus; }, [this] { return Granted(); }),
      rings_(regs, memory, lock, now_, RingModel::XilinxLayoutOf(fpgaVersion)) {
  // The reset bit idles at 0: the driver's reset pulse 0, 1, 0 is two card-logic resets.
  regs_.Poke(kGlobalControl, 0);
  regs_.Define(kBusRequest, RegisterKind::Storage, kBusRequestBit | kBusShareBit);
  regs_.Define(kBusBusy, RegisterKind::ReadOnly);
  regs_.OnRead(kBusBusy, [this](uint32_t, uint32_t stored) {
    const uint32_t word = (stored & ~(kHdmiLockBit | kHdmiChangeBit)) | HdmiStatus();
    return OtherMasterHolds() ? word | kBusBusyBit : word & ~kBusBusyBit;
  });
  regs_.Define(kScratch, RegisterKind::Storage, regs_.Peek(kScratch));
  regs_.OnRead(kScratch, [this](uint32_t, uint32_t stored) { return stored | stuck_scratch_; });
  regs_.Define(kSdiStatus, RegisterKind::ReadOnly);
  regs_.Define(kTimeLow, RegisterKind::ReadOnly);
  regs_.Define(kTimeHigh, RegisterKind::ReadOnly);
  // Newer FPGAs latch the card clock with a write of 4 after a write of 0.
  regs_.Define(kTimeLatch, RegisterKind::Storage);
  regs_.OnWrite(kTimeLatch, [this](uint32_t, uint32_t before, uint32_t written) {
    if (before == kTimeLatchArm && written == kTimeLatchFire) LatchCardClock();
  });
  regs_.Define(kOneByteEngine, RegisterKind::Storage);
  regs_.OnWrite(kOneByteEngine, [this](uint32_t, uint32_t, uint32_t written) { byte_engine_.Write(written, now_()); });
  regs_.OnRead(kOneByteEngine, [this](uint32_t, uint32_t) { return byte_engine_.Read(now_()); });
}

void XilinxFpgaModel::UseInputs(const std::vector<BoardInput>& inputs) {
  std::vector<RingModel::ChannelInput> routes;
  for (size_t n = 0; n < inputs.size() && n < RingModel::kSources; n++) {
    const BoardInput input = inputs[n];
    const SignalSource& source = rings_.Source(static_cast<uint32_t>(n));
    routes.push_back({static_cast<uint32_t>(n), input.route_field, input.audio_field});
    if (input.kind == InputKind::Hdmi) {
      hdmi_input_ = static_cast<int>(n);
      interrupt_line_ = input.interrupt_line;
    } else if (input.kind == InputKind::Sdi) {
      if (input.status_register != kSdiStatus) regs_.Define(input.status_register, RegisterKind::ReadOnly);
      regs_.OnRead(input.status_register, [this, &source, input](uint32_t reg, uint32_t) {
        const auto held = held_status_.find(reg);
        return held != held_status_.end() ? held->second : SdiStatus(source, input.lock_bit);
      });
    }
  }
  rings_.WireInputs(0, RingModel::SelectField::Route, routes);
}

uint32_t XilinxFpgaModel::HdmiStatus() const {
  if (hdmi_input_ < 0) return 0;
  const SignalSource& source = rings_.Source(static_cast<uint32_t>(hdmi_input_));
  if (interrupt_line_) {
    const bool pending = unstable_ || source.ChangedAt() > interrupt_cleared_at_;
    return (source.Locked() ? kHdmiLockBit : 0) | (pending ? 0 : kHdmiChangeBit);
  }
  if (!source.Locked()) return 0;
  const bool settling = now_() - source.ChangedAt() < kSettleTime;
  return kHdmiLockBit | (settling || unstable_ ? kHdmiChangeBit : 0);
}

uint32_t XilinxFpgaModel::SdiStatus(const SignalSource& source, uint32_t lockBit) const {
  if (!source.Locked()) return 0;
  const SignalMode& m = source.Mode();
  return kSdiLockedBit | 1u << lockBit | m.FormatCode() << 8 | m.RateCode() << 12 | (m.interlaced ? 0 : 1u << 16);
}

bool XilinxFpgaModel::Sharing() const { return (regs_.Peek(kBusRequest) & kBusShareBit) != 0; }

bool XilinxFpgaModel::OtherMasterHolds() const { return Sharing() && now_() < hold_until_; }

// Sharing off, or the host has requested the bus (bit 29 clear) and the second master does not
// hold it.
bool XilinxFpgaModel::Granted() const {
  return !Sharing() || (!(regs_.Peek(kBusRequest) & kBusRequestBit) && !OtherMasterHolds());
}

void XilinxFpgaModel::HoldBus(int64_t duration) {
  const int64_t now = now_();
  hold_until_ = duration == kForever || duration > kForever - now ? kForever : now + duration;
}

void XilinxFpgaModel::UseCgSlots() {
  rings_.UseSlots(0, kCgSlotBytes, [this] { return OutputFramePeriod(); });
}

int64_t XilinxFpgaModel::OutputFramePeriod() const {
  const uint32_t control = regs_.Peek(kOutputControl);
  for (const OutputRate& r : kOutputRates) {
    if ((control & kFormatField) != r.field) continue;
    // Standard definition keeps its own rate; the flag slows the others by 1000/1001.
    const bool slowed = (control & kRateFlag) && !(control & kSdFlag);
    return slowed ? 10000000000ll * 1001 / (int64_t(r.millihertz) * 1000) : 10000000000ll / r.millihertz;
  }
  return kDefaultFramePeriod;
}

void XilinxFpgaModel::GlobalControlWritten(uint32_t before, uint32_t written) {
  if ((before ^ written) & kResetBit) rings_.Reset();
  if (~before & written & kLatchBit) LatchCardClock();
}

void XilinxFpgaModel::LatchCardClock() {
  const uint64_t clock = static_cast<uint64_t>(now_() + rings_.ClockStep()) / 100;
  regs_.Poke(kTimeLow, static_cast<uint32_t>(clock));
  regs_.Poke(kTimeHigh, static_cast<uint32_t>(clock >> 32));
}

}  // namespace cardsim
