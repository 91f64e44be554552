#include "CardSim/Fpga/A7FpgaModel.h"

#include <memory>
#include <vector>

#include "Platform/Kernel/hw_sim.h"

namespace cardsim {

namespace {

constexpr uint32_t kStride = 0x200;
constexpr uint32_t kGlobalControl = 0x6004;
constexpr uint32_t kLatchBit = 1u << 1;
constexpr uint32_t kLatchLow = 0x6028;
constexpr uint32_t kLatchHigh = 0x602C;
constexpr uint32_t kLink = 0x6070;
constexpr uint32_t kScratch = 0x6048;
constexpr uint32_t kDmaReadBusy = 0x1780;
constexpr uint32_t kDmaWriteBusy = 0x1B80;
constexpr uint32_t kDmaBase = 0x1400;
constexpr uint32_t kDmaStart = 1u << 31;
constexpr uint32_t kEnable = 1u << 0;
constexpr uint32_t kPlaybackAdvance = 1u << 1;
constexpr uint32_t kPlaybackFlush = 1u << 2;
constexpr uint32_t kRequest = 1u << 6;
constexpr uint32_t kAdvance = 1u << 7;
constexpr uint32_t kLoad = 1u << 28;
constexpr uint32_t kSizeShift = 24;
constexpr uint32_t kOldRequest = 1u << 1;
constexpr uint32_t kOldAdvance = 1u << 2;
constexpr uint32_t kFrameReady = 0x507C;
constexpr uint32_t kLineWindowRead = 0x5074;
constexpr uint32_t kLineWindowWrite = 0x5078;
constexpr uint32_t kPictureA = 0x51F4;
constexpr uint32_t kPictureB = 0x51F8;
constexpr uint32_t kPictureNeutral = 0x800000;
constexpr uint32_t kOlderAudioBase = 0x4F1A000;

int64_t system_now() {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart;
}

// The register layout of a ring: control, status, stamp low/high, buffer addresses.
struct Layout {
  uint32_t control, status, stamp_low, stamp_high, address;
};
constexpr Layout kCurrentCapture = {0x0, 0x4, 0x10, 0x30, 0x50};
constexpr Layout kOlderCapture = {0x4, 0x8, 0xC, 0x2C, 0x50};
constexpr Layout kPlayback = {0x0, 0x4, 0x10, 0x14, 0x20};

}  // namespace

A7FpgaModel::A7FpgaModel(RegisterFile& regs, CardMemory& memory, std::mutex& lock, Clock cardTime,
                         const Config& config)
    : regs_(regs), memory_(memory), lock_(lock), card_time_(std::move(cardTime)), config_(config) {
  for (uint32_t c = 0; c < kChannels; c++) {
    signal_[c].SetClock(card_time_);
    signal_[c].SetLocked(false);
    decoders_.SetSource(c, &signal_[c]);
  }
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
    const Layout capture = Older() ? kOlderCapture : kCurrentCapture;
    Ring* rings[4] = {&video_capture_[c], &audio_capture_[c], &video_playback_[c], &audio_playback_[c]};
    const uint32_t bases[4] = {0x5000, 0x4000, 0x3000, 0x2000};
    for (int i = 0; i < 4; i++) {
      Ring& ring = *rings[i];
      const Layout& l = i < 2 ? capture : kPlayback;
      const uint32_t base = bases[i] + kStride * c;
      ring.capture = i < 2;
      ring.video = i % 2 == 0;
      ring.channel = c;
      ring.control = base + l.control;
      ring.status = base + l.status;
      ring.stamp_low = base + l.stamp_low;
      ring.stamp_high = base + l.stamp_high;
      ring.address = base + l.address;
      // Without a loaded layout the older generation's buffers lie where the driver reads them.
      if (Older() && ring.capture && !ring.video)
        for (uint32_t n = 0; n < kBuffers; n++) ring.addresses[n] = kOlderAudioBase + n * kAudioBlock;
      DefineRing(ring);
    }
    regs_.Define(kPictureA + kStride * c, RegisterKind::Storage, kPictureNeutral);
    regs_.Define(kPictureB + kStride * c, RegisterKind::Storage, kPictureNeutral);
    regs_.OnRead(kFrameReady + kStride * c, [this, c](uint32_t, uint32_t stored) {
      Update();
      const bool capturing = video_capture_[c].enabled && signal_[c].Locked();
      return (stored & 0x7FFFFFFF) | (capturing ? 0x80000000u : 0);
    });
    regs_.OnRead(kLineWindowRead + kStride * c,
                 [this, c](uint32_t, uint32_t) { return regs_.Peek(kLineWindowWrite + kStride * c); });
  }
  if (Older()) {
    // Channel 0's single enable and request/advance registers.
    for (Ring* ring : {&video_capture_[0], &audio_capture_[0]}) {
      const uint32_t enable = ring->video ? 0x5000 : 0x4000;
      const uint32_t request = ring->video ? 0x5058 : 0x4058;
      regs_.OnWrite(enable, [this, ring](uint32_t, uint32_t before, uint32_t written) {
        if ((before ^ written) & kEnable) Enable(*ring, written & kEnable);
      });
      regs_.OnWrite(request, [this, ring](uint32_t, uint32_t before, uint32_t written) {
        if ((before ^ written) & kOldRequest) Request(*ring, written & kOldRequest);
        if (!(before & kOldAdvance) && (written & kOldAdvance)) Advance(*ring);
      });
    }
  }
}

A7FpgaModel::~A7FpgaModel() { hwsim::cancel_owner(this); }

void A7FpgaModel::DefineRing(Ring& ring) {
  regs_.OnWrite(ring.control, [this, &ring](uint32_t, uint32_t before, uint32_t written) {
    ControlWritten(ring, before, written);
  });
  regs_.OnRead(ring.status, [this, &ring](uint32_t, uint32_t) {
    Update();
    return Status(ring);
  });
  for (uint32_t n = 0; n < kBuffers; n++) {
    if (!ring.capture) break;
    for (uint32_t stamp : {ring.stamp_low + 4 * n, ring.stamp_high + 4 * n})
      regs_.OnRead(stamp, [this](uint32_t offset, uint32_t) {
        Update();
        return regs_.Peek(offset);
      });
  }
}

uint64_t A7FpgaModel::CardClock() const { return static_cast<uint64_t>(card_time_() + clock_step_) / 100; }

// Audio blocks come every 40 ms; video frames and playback buffers at the source's frame rate.
int64_t A7FpgaModel::PeriodStart(const Ring& ring, uint64_t k) const {
  if (ring.capture && !ring.video) return static_cast<int64_t>(k) * kAudioPeriod;
  return signal_[ring.channel].PeriodStart(k);
}

// The source's timing starts again now (enable, mode change).
void A7FpgaModel::Restart(Ring& ring) {
  ring.origin = card_time_();
  ring.ticks = 0;
}

uint32_t A7FpgaModel::Status(const Ring& ring) const {
  return (ring.full ? 1u << 31 : 0) | (ring.empty ? 1u << 30 : 0) | (ring.flag ? 1u << 29 : 0) | (ring.r & 7) << 8 |
         (ring.w & 7);
}

void A7FpgaModel::Update() {
  const int64_t now = card_time_();
  for (uint32_t c = 0; c < kChannels; c++) {
    Update(video_capture_[c], now);
    Update(audio_capture_[c], now);
    Update(video_playback_[c], now);
    Update(audio_playback_[c], now);
  }
}

// Every frame period that has ended since the last look fills (capture) or takes (playback) one
// buffer.
void A7FpgaModel::Update(Ring& ring, int64_t now) {
  if (PeriodStart(ring, 1) <= 0) return;
  while (ring.enabled) {
    const int64_t at = ring.origin + PeriodStart(ring, ring.ticks + 1);
    if (at > now) break;
    ring.ticks++;
    if (ring.capture) {
      if (!signal_[ring.channel].Locked() || ring_stall_) continue;
      if (ring.full) {
        ring.frames++;
        ring.dropped++;
      } else {
        Fill(ring, at);
      }
    } else if (!ring.empty) {
      ring.r = (ring.r + 1) % ring.size;
      ring.full = false;
      ring.empty = ring.r == ring.w;
    }
  }
}

void A7FpgaModel::Fill(Ring& ring, int64_t at) {
  uint64_t stamp = static_cast<uint64_t>(at + clock_step_) / 100;
  if (repeat_stamp_ && ring.last_stamp) stamp = ring.last_stamp;
  ring.last_stamp = stamp;
  const uint32_t frame = ++ring.frames;
  const uint32_t w = ring.w;
  SignalSource& source = signal_[ring.channel];
  if (ring.video)
    source.RenderVideo(memory_, ring.addresses[w], frame);
  else
    source.RenderAudio(memory_, ring.addresses[w], frame - 1);
  regs_.Poke(ring.stamp_low + 4 * w, static_cast<uint32_t>(stamp));
  regs_.Poke(ring.stamp_high + 4 * w, static_cast<uint32_t>(stamp >> 32));
  ring.w = (w + 1) % ring.size;
  ring.empty = false;
  ring.full = ring.w == ring.r;
}

void A7FpgaModel::ControlWritten(Ring& ring, uint32_t before, uint32_t written) {
  Update();
  const uint32_t rising = ~before & written;
  if (rising & kLoad) Load(ring);
  // The older layout enables and requests through its single registers.
  const bool own_enable = !(ring.capture && Older());
  if (own_enable && ((before ^ written) & kEnable)) Enable(ring, written & kEnable);
  if (ring.capture) {
    if (!Older()) {
      if ((before ^ written) & kRequest) Request(ring, written & kRequest);
      if (rising & kAdvance) Advance(ring);
    }
  } else {
    if (rising & kPlaybackAdvance && !ring.full) {
      ring.w = (ring.w + 1) % ring.size;
      ring.empty = false;
      ring.full = ring.w == ring.r;
    }
    if (rising & kPlaybackFlush) {
      ring.r = ring.w;
      ring.empty = true;
      ring.full = false;
    }
  }
}

void A7FpgaModel::Load(Ring& ring) {
  uint32_t size = (regs_.Peek(ring.control) >> kSizeShift) & 0xF;
  ring.size = size == 0 || size > kBuffers ? kBuffers : size;
  for (uint32_t n = 0; n < kBuffers; n++) ring.addresses[n] = regs_.Peek(ring.address + 4 * n);
  ring.r = ring.w = 0;
  ring.empty = true;
  ring.full = false;
  ring.flag = false;
}

void A7FpgaModel::Enable(Ring& ring, bool on) {
  Update();
  ring.enabled = on;
  if (on) Restart(ring);
}

void A7FpgaModel::Request(Ring& ring, bool on) {
  Update();
  ring.flag = on && !ring.empty;
}

void A7FpgaModel::Advance(Ring& ring) {
  Update();
  if (ring.empty) return;
  ring.r = (ring.r + 1) % ring.size;
  ring.full = false;
  ring.empty = ring.r == ring.w;
}

void A7FpgaModel::GlobalControlWritten(uint32_t before, uint32_t written) {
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
  if (!(~before & written & kDmaStart)) return;
  const uint32_t base = kDmaBase + 0x100 * engine;
  const uint32_t length = regs_.Peek(base + 8);
  SetBusy(engine, true);
  if (dma_never_) return;
  // A capture transfer reads card memory as it starts; the host sees it when it ends.
  auto data = std::make_shared<std::vector<uint8_t>>();
  if (engine < 4 && length) {
    Update();  // frames filled by now are in card memory
    const int64_t start = SignalSource::ThreadCpuNs();
    data->resize(length);
    if (!memory_.Read(regs_.Peek(base), data->data(), length)) data->clear();
    SignalSource::AddSimulatorTime(SignalSource::ThreadCpuNs() - start);
  }
  int64_t duration = config_.dma_rate ? static_cast<int64_t>(uint64_t(length) * 10000000ull / config_.dma_rate) : 0;
  if (duration < 1) duration = 1;
  hwsim::schedule_at(system_now() + duration, this, [this, engine, data] {
    std::lock_guard<std::mutex> g(lock_);
    DmaDone(engine, *data);
  });
}

void A7FpgaModel::DmaDone(uint32_t engine, const std::vector<uint8_t>& captured) {
  const uint32_t base = kDmaBase + 0x100 * engine;
  const uint32_t card = regs_.Peek(base);
  const uint32_t host = regs_.Peek(base + 4);
  const uint32_t length = regs_.Peek(base + 8);
  if (length) {
    if (engine < 4) {
      const int64_t start = SignalSource::ThreadCpuNs();
      if (!captured.empty()) hwsim::bus_write(host, captured.data(), captured.size());
      SignalSource::AddSimulatorTime(SignalSource::ThreadCpuNs() - start);
    } else {
      std::vector<uint8_t> data(length);
      if (hwsim::bus_read(host, data.data(), length)) memory_.Write(card, data.data(), length);
    }
  }
  SetBusy(engine, false);
  regs_.Poke(base + 0xC, regs_.Peek(base + 0xC) & ~kDmaStart);
}

// ---- test controls

void A7FpgaModel::SetInput(uint32_t channel, bool present) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  signal_[channel % kChannels].SetLocked(present);
}

bool A7FpgaModel::SetMode(uint32_t channel, uint32_t mode) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  const uint32_t c = channel % kChannels;
  if (!signal_[c].SetMode(mode)) return false;
  Restart(video_capture_[c]);
  return true;
}

void A7FpgaModel::SetBits(uint32_t channel, uint32_t bits) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  signal_[channel % kChannels].SetBits(bits);
}

SignalMode A7FpgaModel::Mode(uint32_t channel) {
  std::lock_guard<std::mutex> g(lock_);
  return signal_[channel % kChannels].Mode();
}

bool A7FpgaModel::Locked(uint32_t channel) {
  std::lock_guard<std::mutex> g(lock_);
  return signal_[channel % kChannels].Locked();
}

uint32_t A7FpgaModel::Bits(uint32_t channel) {
  std::lock_guard<std::mutex> g(lock_);
  return signal_[channel % kChannels].Bits();
}

uint32_t A7FpgaModel::Dropped(uint32_t channel, bool video) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  const uint32_t c = channel % kChannels;
  return video ? video_capture_[c].dropped : audio_capture_[c].dropped;
}

void A7FpgaModel::SetRingStall(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  ring_stall_ = on;
}

void A7FpgaModel::SetRepeatStamp(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  repeat_stamp_ = on;
}

void A7FpgaModel::SetDmaNever(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  dma_never_ = on;
}

void A7FpgaModel::StepCardClock(int64_t step) {
  std::lock_guard<std::mutex> g(lock_);
  clock_step_ += step;
}

void A7FpgaModel::SetStampHighFault(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  stamp_high_fault_ = on;
}

void A7FpgaModel::SetStuckScratchBits(uint32_t mask) {
  std::lock_guard<std::mutex> g(lock_);
  stuck_scratch_ = mask;
}

void A7FpgaModel::SetDmaRate(uint64_t bytesPerSecond) {
  std::lock_guard<std::mutex> g(lock_);
  config_.dma_rate = bytesPerSecond;
}

}  // namespace cardsim
