#include "CardSim/Families/A7/A7FpgaModel.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Platform/Kernel/hw_sim.h"

namespace cardsim {

namespace {

constexpr uint32_t kStride = 0x200;
constexpr uint32_t kLatchBit = 1u << 1;
constexpr uint32_t kSyncResetBit = 1u << 20;
constexpr uint32_t kLatchLow = 0x6028;
constexpr uint32_t kLatchHigh = 0x602C;
constexpr uint32_t kLink = 0x6070;
constexpr uint32_t kScratch = 0x6048;
constexpr uint32_t kDmaReadBusy = 0x1780;
constexpr uint32_t kDmaWriteBusy = 0x1B80;
constexpr uint32_t kDmaBase = 0x1400;
constexpr uint32_t kDmaStart = 1u << 31;
constexpr uint32_t kFrameReady = 0x507C;
constexpr uint32_t kLineWindowRead = 0x5074;
constexpr uint32_t kLineWindowWrite = 0x5078;
constexpr uint32_t kPictureA = 0x51F4;
constexpr uint32_t kPictureB = 0x51F8;
constexpr uint32_t kPictureNeutral = 0x800000;

int64_t system_now() {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart;
}

}  // namespace

A7FpgaModel::A7FpgaModel(RegisterFile& regs, CardMemory& memory, std::mutex& lock, Clock cardTime,
                         const Config& config)
    : regs_(regs),
      memory_(memory),
      lock_(lock),
      card_time_(cardTime),
      config_(config),
      rings_(regs, memory, lock, std::move(cardTime), RingModel::A7LayoutOf(config.fpga_version)) {
  for (uint32_t c = 0; c < kChannels; c++) decoders_.SetSource(c, &rings_.Source(c));
  if (!Older()) regs_.Define(kLink, RegisterKind::ReadOnly, config_.link_word);
  regs_.Define(kScratch, RegisterKind::Storage, regs_.Peek(kScratch));
  regs_.OnRead(kScratch, [this](uint32_t, uint32_t stored) { return stored | stuck_scratch_; });
  regs_.Define(kDmaReadBusy, RegisterKind::ReadOnly);
  regs_.Define(kDmaWriteBusy, RegisterKind::ReadOnly);
  for (uint32_t k = 0; k < 8; k++) {
    uint32_t control = kDmaBase + 0x100 * k + 0xC;
    regs_.Define(control, RegisterKind::Storage);
    regs_.OnWrite(control, [this, k](uint32_t, uint32_t before, uint32_t written) { DmaWritten(k, before, written); });
  }
  for (uint32_t c = 0; c < kChannels; c++) {
    regs_.Define(kPictureA + kStride * c, RegisterKind::Storage, kPictureNeutral);
    regs_.Define(kPictureB + kStride * c, RegisterKind::Storage, kPictureNeutral);
    regs_.OnRead(kFrameReady + kStride * c, [this, c](uint32_t, uint32_t stored) {
      return (stored & 0x7FFFFFFF) | (rings_.FrameReady(c) ? 0x80000000u : 0);
    });
    regs_.OnRead(kLineWindowRead + kStride * c,
                 [this, c](uint32_t, uint32_t) { return regs_.Peek(kLineWindowWrite + kStride * c); });
  }
}

A7FpgaModel::~A7FpgaModel() { hwsim::cancel_owner(this); }

bool A7FpgaModel::StartsCapture(uint32_t offset, uint32_t before, uint32_t written) {
  return offset >= kDmaBase && offset < kDmaBase + 0x100 * 4 && (offset - kDmaBase) % 0x100 == 0xC &&
         (~before & written & kDmaStart) != 0;
}

uint64_t A7FpgaModel::CardClock() const { return static_cast<uint64_t>(card_time_() + rings_.ClockStep()) / 100; }

void A7FpgaModel::GlobalControlWritten(uint32_t before, uint32_t written) {
  if (~before & written & kSyncResetBit) sync_resets_.push_back(card_time_());
  if (!(~before & written & kLatchBit)) return;
  const uint64_t clock = CardClock();
  const uint32_t high = stamp_high_fault_ ? kStuckHighWord : static_cast<uint32_t>(clock >> 32) & 0x3FF;
  regs_.Poke(kLatchLow, static_cast<uint32_t>(clock));
  regs_.Poke(kLatchHigh, high);
}

// ---- DMA engines

void A7FpgaModel::SetBusy(uint32_t engine, bool busy) {
  const uint32_t reg = engine < 4 ? kDmaReadBusy : kDmaWriteBusy;
  const uint32_t shift = 8 * (engine % 4);
  uint32_t value = regs_.Peek(reg) & ~(0xFFu << shift);
  if (busy) value |= 0x01u << shift;
  regs_.Poke(reg, value);
}

void A7FpgaModel::DmaWritten(uint32_t engine, uint32_t before, uint32_t written) {
  if (before & ~written & kDmaStart) {
    // The start bit cleared while the engine runs: the transfer is dropped and the engine idle.
    dma_run_[engine]++;
    if (engine < 4) dma_view_[engine] = CardMemory::Snapshot();
    SetBusy(engine, false);
    return;
  }
  if (!(~before & written & kDmaStart)) return;
  const uint32_t base = kDmaBase + 0x100 * engine;
  const uint32_t length = regs_.Peek(base + 8);
  SetBusy(engine, true);
  const uint64_t run = ++dma_run_[engine];
  if (dma_never_) return;
  // A capture transfer reads card memory as it stands now: a snapshot that shares the memory's
  // pages, so starting costs no copy and no fresh storage; the host sees the data when it ends.
  if (engine < 4) dma_view_[engine] = length ? memory_.Take(regs_.Peek(base), length) : CardMemory::Snapshot();
  int64_t duration = config_.dma_rate ? static_cast<int64_t>(uint64_t(length) * 10000000ull / config_.dma_rate) : 0;
  if (duration < 1) duration = 1;
  hwsim::schedule_at(system_now() + duration, this, [this, engine, run] {
    if (engine < 4) {
      // The copy to the host runs outside the card's lock: the snapshot's pages never change.
      CardMemory::Snapshot view;
      uint32_t host = 0;
      {
        std::lock_guard<std::mutex> g(lock_);
        if (dma_run_[engine] != run) return;  // stopped
        view = std::move(dma_view_[engine]);
        dma_view_[engine] = CardMemory::Snapshot();
        host = regs_.Peek(kDmaBase + 0x100 * engine + 4);
      }
      const int64_t start = SignalSource::ThreadCpuNs();
      if (view.Length()) {
        std::vector<hwsim::BusPiece> pieces;
        view.ForEach([&pieces](uint64_t, const uint8_t* data, uint64_t n) { pieces.push_back({data, n}); });
        hwsim::bus_write(host, pieces.data(), pieces.size());
      }
      SignalSource::AddSimulatorTime(SignalSource::ThreadCpuNs() - start);
      std::lock_guard<std::mutex> g(lock_);
      view = CardMemory::Snapshot();  // its pages are let go under the lock, where writes look at them
      if (dma_run_[engine] == run) DmaDone(engine);
      return;
    }
    std::lock_guard<std::mutex> g(lock_);
    if (dma_run_[engine] == run) DmaDone(engine);
  });
}

void A7FpgaModel::DmaDone(uint32_t engine) {
  const uint32_t base = kDmaBase + 0x100 * engine;
  const uint32_t length = regs_.Peek(base + 8);
  if (engine >= 4 && length) {
    const uint32_t card = regs_.Peek(base);
    const uint32_t host = regs_.Peek(base + 4);
    const int64_t start = SignalSource::ThreadCpuNs();
    std::vector<uint8_t> data(length);
    if (hwsim::bus_read(host, data.data(), length)) memory_.Write(card, data.data(), length);
    SignalSource::AddSimulatorTime(SignalSource::ThreadCpuNs() - start);
  }
  SetBusy(engine, false);
  regs_.Poke(base + 0xC, regs_.Peek(base + 0xC) & ~kDmaStart);
}

void A7FpgaModel::UseInputs(const std::vector<BoardInput>& inputs, bool selectByPaths) {
  inputs_ = inputs;
  for (uint32_t b = 0; b < A7DecoderBlock::kChannels; b++) decoders_.SetSource(b, nullptr);
  std::vector<RingModel::ChannelInput> wired[kChannels];
  for (uint32_t n = 0; n < inputs.size() && n < RingModel::kSources; n++) {
    const BoardInput& in = inputs[n];
    if (in.block != kNoBlock) decoders_.SetSource(static_cast<uint32_t>(in.block), &rings_.Source(n));
    wired[in.channel % kChannels].push_back({n, in.video_code, in.audio_code});
    rings_.SetNumber(n, n);
    if (in.mode) rings_.SetMode(n, in.mode);
  }
  const RingModel::SelectField field = selectByPaths ? RingModel::SelectField::Route : RingModel::SelectField::Input;
  for (uint32_t c = 0; c < kChannels; c++)
    if (!wired[c].empty()) rings_.WireInputs(c, field, wired[c]);
  if (selectByPaths) UsePathStatus();
}

void A7FpgaModel::UsePathStatus() {
  constexpr uint32_t kSdiStatus = 0x504C, kInputStatus = 0x6044, kStableBit = 1u << 4;
  constexpr int64_t kSettle = 10000000;  // 1 s
  const int sdi = InputOf(InputKind::Sdi);
  regs_.Define(kSdiStatus, RegisterKind::ReadOnly);
  regs_.OnRead(kSdiStatus, [this, sdi](uint32_t, uint32_t stored) {
    const bool locked = sdi >= 0 && rings_.Source(static_cast<uint32_t>(sdi)).Locked();
    return (stored & ~1u) | (locked ? 1u : 0);
  });
  regs_.Define(kInputStatus, RegisterKind::ReadOnly);
  regs_.OnRead(kInputStatus, [this](uint32_t, uint32_t stored) {
    const int64_t now = card_time_();
    const int shown = rings_.SelectedSource(0);
    if (shown != shown_source_) {
      shown_source_ = shown;
      shown_since_ = now;
    }
    int64_t since = shown_since_;
    if (shown >= 0) since = std::max(since, rings_.Source(static_cast<uint32_t>(shown)).ChangedAt());
    const bool stable = shown >= 0 && now - since >= kSettle;
    return (stored & ~kStableBit) | (stable ? kStableBit : 0);
  });
}

int A7FpgaModel::InputOf(InputKind kind, uint32_t nth) const {
  for (size_t n = 0; n < inputs_.size(); n++)
    if (inputs_[n].kind == kind && nth-- == 0) return static_cast<int>(n);
  return -1;
}

// ---- test controls

void A7FpgaModel::SetInput(uint32_t channel, bool present) { rings_.SetInput(channel, present); }
bool A7FpgaModel::SetMode(uint32_t channel, uint32_t mode) { return rings_.SetMode(channel, mode); }
void A7FpgaModel::SetMode(uint32_t channel, const SignalMode& mode) { rings_.SetMode(channel, mode); }
void A7FpgaModel::SetBits(uint32_t channel, uint32_t bits) { rings_.SetBits(channel, bits); }
SignalMode A7FpgaModel::Mode(uint32_t channel) { return rings_.Mode(channel); }
bool A7FpgaModel::Locked(uint32_t channel) { return rings_.Locked(channel); }
uint32_t A7FpgaModel::Bits(uint32_t channel) { return rings_.Bits(channel); }
uint32_t A7FpgaModel::Dropped(uint32_t channel, bool video) { return rings_.Dropped(channel, video); }
void A7FpgaModel::SetRingStall(bool on) { rings_.SetRingStall(on); }
void A7FpgaModel::SetRepeatStamp(bool on) { rings_.SetRepeatStamp(on); }

void A7FpgaModel::SetDmaNever(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  dma_never_ = on;
}

void A7FpgaModel::StepCardClock(int64_t step) {
  std::lock_guard<std::mutex> g(lock_);
  rings_.AddClockStep(step);
}

void A7FpgaModel::SetStampHighFault(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  stamp_high_fault_ = on;
}

void A7FpgaModel::SetStuckScratchBits(uint32_t mask) {
  std::lock_guard<std::mutex> g(lock_);
  stuck_scratch_ = mask;
}

uint64_t A7FpgaModel::LinkRate(uint32_t linkWord) {
  // Usable bytes a second a lane, after the line coding and the packets' overhead.
  constexpr uint64_t kLaneRate25 = 200000000, kLaneRate50 = 400000000;
  const uint32_t speed = linkWord & 0xF, lanes = (linkWord >> 4) & 0x3F;
  const uint64_t lane = speed == 1 ? kLaneRate25 : speed == 2 ? kLaneRate50 : 0;
  return lane * lanes;
}

void A7FpgaModel::SetDmaRate(uint64_t bytesPerSecond) {
  std::lock_guard<std::mutex> g(lock_);
  config_.dma_rate = bytesPerSecond;
}

std::vector<int64_t> A7FpgaModel::SyncResetPulses() {
  std::lock_guard<std::mutex> g(lock_);
  return sync_resets_;
}

}  // namespace cardsim
