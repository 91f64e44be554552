#include "CardSim/Families/Xilinx/XilinxFpgaModel.h"

#include <utility>

namespace cardsim {

namespace {

constexpr uint32_t kResetBit = 1u << 0;
constexpr uint32_t kLatchBit = 1u << 2;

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
  regs_.Define(kBusRequest, RegisterKind::Storage, kBusRequestBit);
  regs_.Define(kBusBusy, RegisterKind::ReadOnly);
  regs_.OnRead(kBusBusy, [this](uint32_t, uint32_t stored) {
    return OtherMasterHolds() ? stored | kBusBusyBit : stored & ~kBusBusyBit;
  });
  regs_.Define(kScratch, RegisterKind::Storage, regs_.Peek(kScratch));
  regs_.OnRead(kScratch, [this](uint32_t, uint32_t stored) { return stored | stuck_scratch_; });
  regs_.Define(kSdiStatus, RegisterKind::ReadOnly);
  regs_.Define(kTimeLow, RegisterKind::ReadOnly);
  regs_.Define(kTimeHigh, RegisterKind::ReadOnly);
  regs_.Define(kOneByteEngine, RegisterKind::Storage);
  regs_.OnWrite(kOneByteEngine, [this](uint32_t, uint32_t, uint32_t written) { byte_engine_.Write(written, now_()); });
  regs_.OnRead(kOneByteEngine, [this](uint32_t, uint32_t) { return byte_engine_.Read(now_()); });
}

bool XilinxFpgaModel::OtherMasterHolds() const { return now_() < hold_until_; }

// The host has requested the bus (bit 29 clear) and the second master does not hold it.
bool XilinxFpgaModel::Granted() const { return !(regs_.Peek(kBusRequest) & kBusRequestBit) && !OtherMasterHolds(); }

void XilinxFpgaModel::HoldBus(int64_t duration) {
  const int64_t now = now_();
  hold_until_ = duration == kForever || duration > kForever - now ? kForever : now + duration;
}

void XilinxFpgaModel::GlobalControlWritten(uint32_t before, uint32_t written) {
  if ((before ^ written) & kResetBit) rings_.Reset();
  if (~before & written & kLatchBit) {
    const uint64_t clock = static_cast<uint64_t>(now_() + rings_.ClockStep()) / 100;
    regs_.Poke(kTimeLow, static_cast<uint32_t>(clock));
    regs_.Poke(kTimeHigh, static_cast<uint32_t>(clock >> 32));
  }
}

}  // namespace cardsim
