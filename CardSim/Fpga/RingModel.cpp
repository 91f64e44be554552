/*
 * Simulates the capture and playback buffer rings of several card register layouts, filling or
 * taking buffers as frame and audio periods end. Control writes come in through Written, which
 * turns bit changes into ring actions by the table Bind builds. Time comes in through Update,
 * which runs each ring's ended periods into Fill or Play, and ScheduleNext keeps an event waiting
 * for the next period end. The test controls and that event take the shared lock; the register
 * paths do not, so they must be entered with it held.
 */
#include "CardSim/Fpga/RingModel.h"

#include <algorithm>

#include "Platform/Kernel/hw_sim.h"

namespace cardsim {

namespace {

constexpr uint32_t kStride = 0x200;  // A7: registers of channel c at bank + 0x200 c
constexpr uint32_t kVideoCapture = 0x5000;
constexpr uint32_t kAudioCapture = 0x4000;
constexpr uint32_t kVideoPlayback = 0x3000;
constexpr uint32_t kAudioPlayback = 0x2000;
constexpr uint32_t kSizeShift = 24;
constexpr uint32_t kLoadBit = 28;
constexpr uint32_t kInputShift = 12;  // input-select field of a capture control register
constexpr uint32_t kInputMask = 0x3F;
constexpr uint32_t kMaxSide = 8192;
constexpr uint32_t kVideoRouteShift = 10;  // Xilinx: route fields of the capture control registers
constexpr uint32_t kAudioRouteShift = 3;
constexpr uint32_t kRouteMask = 3;
// The standard-definition modes whose frames a card may lay at a wider pitch.
constexpr uint32_t kSdNtscMode = 0;
constexpr uint32_t kSdPalMode = 1;
constexpr uint32_t kBridgeWidth = 720;  // bridge layout: the frame every video buffer holds
constexpr uint32_t kBridgeHeight = 576;
constexpr uint32_t kBridgeNtscBit = 12;  // control A: the output runs at 30000/1001 frames a second
// Bridge layout: a wired channel's route fields are its first and second input's route bits, each
// bit (control register index, bit): video B14/B15 (channel 0), C14/C15 (channel 1); audio B16/C18
// (channel 0), C16/C17 (channel 1). Value: first bit + 2 x second bit.
struct RouteBits {
  uint32_t control, bit;
};
constexpr RouteBits kBridgeVideoRoute[2][2] = {{{1, 14}, {1, 15}}, {{2, 14}, {2, 15}}};
constexpr RouteBits kBridgeAudioRoute[2][2] = {{{1, 16}, {2, 18}}, {{2, 16}, {2, 17}}};

// Register offsets of a ring inside its bank.
// Capture rings: size, the capture size (width << 16 | height).
struct Offsets {
  uint32_t control, status, stamp_low, stamp_high, address, size;
};
constexpr Offsets kA7Capture = {0x0, 0x4, 0x10, 0x30, 0x50, 0x8};
constexpr Offsets kOlderCapture = {0x4, 0x8, 0xC, 0x2C, 0x50, 0x54};
// A 0 for the address or size marks a register these rings do not use. Place still adds the base
// to it, so that field must not be read for such a ring.
constexpr Offsets kA7Playback = {0x0, 0x4, 0x10, 0x14, 0x20, 0};
constexpr Offsets kXilinxPlayback = {0x4, 0x8, 0xC, 0x10, 0, 0};

}  // namespace

RingModel::RingModel(RegisterFile& regs, CardMemory& memory, std::mutex& lock, Clock cardTime, Layout layout)
    : RingModel(regs, memory, lock, std::move(cardTime), layout, {0x10, 0x90, 0x200, 0x300}) {}

RingModel::RingModel(RegisterFile& regs, CardMemory& memory, std::mutex& lock, Clock cardTime,
                     const std::array<uint32_t, 4>& bridgeControl)
    : RingModel(regs, memory, lock, std::move(cardTime), Layout::Bridge, bridgeControl) {}

RingModel::RingModel(RegisterFile& regs, CardMemory& memory, std::mutex& lock, Clock cardTime, Layout layout,
                     const std::array<uint32_t, 4>& bridgeControl)
    : regs_(regs),
      memory_(memory),
      lock_(lock),
      card_time_(std::move(cardTime)),
      layout_(layout),
      bridge_control_(bridgeControl),
      channels_(layout == Layout::A7 || layout == Layout::A7Older ? kChannels : layout == Layout::Bridge ? 2 : 1) {
  // All sources start without a signal, so enabled capture rings only count periods until SetInput
  // gives them one.
  for (SignalSource& s : signal_) {
    s.SetClock(card_time_);
    s.SetLocked(false);
  }
  const bool xilinx = layout_ == Layout::Xilinx || layout_ == Layout::XilinxOlder;
  if (layout_ == Layout::Bridge) {
    PlaceBridge();
    return;
  }
  // Placing comes before binding, because the Bind calls below read ring->control.
  for (uint32_t c = 0; c < channels_; c++) {
    const uint32_t shift = kStride * c;
    Place(video_capture_[c], true, true, c, kVideoCapture + shift);
    Place(audio_capture_[c], true, false, c, kAudioCapture + shift);
    Place(video_playback_[c], false, true, c, kVideoPlayback + shift);
    Place(audio_playback_[c], false, false, c, kAudioPlayback + shift);
  }
  switch (layout_) {
    case Layout::Bridge:
      break;
    case Layout::A7:
      for (uint32_t c = 0; c < channels_; c++) {
        for (Ring* ring : {&video_capture_[c], &audio_capture_[c]}) {
          // Load is bound before Enable so that one write setting both takes the new buffer
          // addresses first and then starts the timing.
          Bind(ring->control, *ring, Action::Load, kLoadBit);
          Bind(ring->control, *ring, Action::Enable, 0);
          Bind(ring->control, *ring, Action::Request, 6);
          Bind(ring->control, *ring, Action::Advance, 7);
        }
      }
      break;
    case Layout::A7Older:
      for (uint32_t c = 0; c < channels_; c++)
        for (Ring* ring : {&video_capture_[c], &audio_capture_[c]}) Bind(ring->control, *ring, Action::Load, kLoadBit);
      // Channel 0's single enable and request/advance registers.
      for (Ring* ring : {&video_capture_[0], &audio_capture_[0]}) {
        const uint32_t bank = ring->video ? kVideoCapture : kAudioCapture;
        Bind(bank, *ring, Action::Enable, 0);
        Bind(bank + 0x58, *ring, Action::Request, 1);
        Bind(bank + 0x58, *ring, Action::Advance, 2);
      }
      break;
    case Layout::XilinxOlder:
      for (Ring* ring : {&video_capture_[0], &audio_capture_[0]}) {
        Bind(ring->control, *ring, Action::Enable, 0);
        Bind(ring->control, *ring, Action::Request, 1);
        Bind(ring->control, *ring, Action::Advance, 2);
      }
      for (Ring* ring : {&video_playback_[0], &audio_playback_[0]}) {
        Bind(ring->control, *ring, Action::Enable, 0);
        Bind(ring->control, *ring, Action::PlaybackAdvance, 1);
        Bind(ring->control, *ring, Action::Flush, 2);
      }
      break;
    case Layout::Xilinx:
      Bind(kVideoCapture + 0x5C, video_capture_[0], Action::Enable, 0);
      Bind(kAudioCapture + 0x54, audio_capture_[0], Action::Enable, 0);
      for (Ring* ring : {&video_capture_[0], &audio_capture_[0]}) {
        const uint32_t pulse = (ring->video ? kVideoCapture : kAudioCapture) + 0x58;
        Bind(pulse, *ring, Action::Request, 1);
        Bind(pulse, *ring, Action::Advance, 2);
      }
      Bind(kVideoPlayback + 0x5C, video_playback_[0], Action::Enable, 0);
      Bind(kVideoPlayback + 0x58, video_playback_[0], Action::PlaybackAdvance, 1);
      Bind(kVideoPlayback + 0x4, video_playback_[0], Action::Flush, 2);
      Bind(kAudioPlayback + 0x4, audio_playback_[0], Action::Enable, 0);
      Bind(kAudioPlayback + 0x18, audio_playback_[0], Action::PlaybackAdvance, 1);
      Bind(kAudioPlayback + 0x4, audio_playback_[0], Action::Flush, 2);
      break;
  }
  // Both A7 layouts drive their playback rings alike.
  if (!xilinx)
    for (uint32_t c = 0; c < channels_; c++)
      for (Ring* ring : {&video_playback_[c], &audio_playback_[c]}) {
        Bind(ring->control, *ring, Action::Load, kLoadBit);
        Bind(ring->control, *ring, Action::Enable, 0);
        Bind(ring->control, *ring, Action::PlaybackAdvance, 1);
        Bind(ring->control, *ring, Action::Flush, 2);
      }
  // One hook per register is enough, even where several rings share it, because Written finds the
  // rings in bits_. A register bound after this loop would get no hook.
  for (const auto& entry : bits_)
    regs_.OnWrite(entry.first, [this](uint32_t offset, uint32_t before, uint32_t written) { Written(offset, before, written); });
}

// The ring's registers at `base` in this layout; status and stamps read the ring up to now.
void RingModel::Place(Ring& ring, bool capture, bool video, uint32_t channel, uint32_t base) {
  const bool xilinx = layout_ == Layout::Xilinx || layout_ == Layout::XilinxOlder;
  const Offsets& o = capture ? (layout_ == Layout::A7 ? kA7Capture : kOlderCapture)
                             : (xilinx ? kXilinxPlayback : kA7Playback);
  ring.capture = capture;
  ring.video = video;
  ring.channel = channel;
  ring.control = base + o.control;
  ring.status = base + o.status;
  ring.stamp_low = base + o.stamp_low;
  ring.stamp_high = base + o.stamp_high;
  ring.address = base + o.address;
  ring.size_register = base + o.size;
  // Rings the driver does not load have their buffers where it reads them without a layout.
  if (layout_ != Layout::A7 && capture)
    for (uint32_t n = 0; n < kBuffers; n++)
      ring.addresses[n] = video ? n * kUnloadedFrameStride : kUnloadedAudioBase + n * kAudioBlock;
  if (xilinx && !capture)
    for (uint32_t n = 0; n < kBuffers; n++)
      ring.addresses[n] = video ? kUnloadedPlaybackFrameBase + n * kUnloadedFrameStride
                                : kUnloadedPlaybackAudioBase + n * kAudioBlock;
  // The word is built from the ring at each read, so nothing has to keep a stored copy current.
  // The hook holds a reference into this object, which must stay at its address while the register
  // can be read.
  regs_.OnRead(ring.status, [this, &ring](uint32_t, uint32_t) { return Status(ring); });
}

// The bridge layout's registers and buffers; the bridge FPGA model forwards its control writes and
// queue reads, so no hook of the register file is taken here.
void RingModel::PlaceBridge() {
  constexpr uint32_t kA = 0, kB = 1, kC = 2, kD = 3;
  constexpr uint32_t kVideoCaptureStatus[2] = {0x94, 0x204}, kVideoPlaybackStatus[2] = {0x98, 0x250};
  constexpr uint32_t kAudioCaptureStatus[2] = {0xC0, 0x304}, kAudioPlaybackStatus[2] = {0xC4, 0x358};
  constexpr uint32_t kVideoStampLow[2] = {0x9C, 0x210}, kVideoStampHigh[2] = {0x118, 0x230};
  constexpr uint32_t kAudioStampLow[2] = {0xC8, 0x310}, kAudioStampHigh[2] = {0x138, 0x330};
  auto place = [](Ring& ring, bool capture, bool video, uint32_t c, uint32_t status, uint32_t base, uint32_t words) {
    ring.capture = capture;
    ring.video = video;
    ring.channel = c;
    ring.status = status;
    // Base and length count 32-bit words: a base of 0x1000 with 0x800 words per buffer puts buffer
    // 1 at byte 0x6000. The 64-bit arithmetic keeps the multiplication by 4 from overflowing.
    for (uint32_t n = 0; n < kBuffers; n++) ring.addresses[n] = (uint64_t(base) + uint64_t(words) * n) * 4;
  };
  for (uint32_t c = 0; c < channels_; c++) {
    place(video_capture_[c], true, true, c, kVideoCaptureStatus[c], kBridgeVideoCaptureBase[c], kBridgeVideoWords);
    video_capture_[c].stamp_low = kVideoStampLow[c];
    video_capture_[c].stamp_high = kVideoStampHigh[c];
    place(audio_capture_[c], true, false, c, kAudioCaptureStatus[c], kBridgeAudioCaptureBase[c], kBridgeAudioWords);
    audio_capture_[c].stamp_low = kAudioStampLow[c];
    audio_capture_[c].stamp_high = kAudioStampHigh[c];
    place(video_playback_[c], false, true, c, kVideoPlaybackStatus[c], kBridgeVideoPlaybackBase[c], kBridgeVideoWords);
    place(audio_playback_[c], false, false, c, kAudioPlaybackStatus[c], kBridgeAudioPlaybackBase[c], kBridgeAudioWords);
    // Playback runs whenever a buffer waits.
    video_playback_[c].enabled = audio_playback_[c].enabled = true;
  }
  const auto& ctl = bridge_control_;
  // Neither Load nor Request is bound for the bridge, so no control write moves its buffers, and
  // the ring flag is raised only through the driver view.
  Bind(ctl[kA], video_capture_[0], Action::Enable, 2);
  Bind(ctl[kC], video_capture_[1], Action::Enable, 4);
  Bind(ctl[kB], audio_capture_[0], Action::Enable, 11);
  Bind(ctl[kD], audio_capture_[1], Action::Enable, 11);
  Bind(ctl[kB], video_capture_[0], Action::Advance, 2);
  Bind(ctl[kC], video_capture_[1], Action::Advance, 0);
  Bind(ctl[kB], video_playback_[0], Action::PlaybackAdvance, 3);
  Bind(ctl[kC], video_playback_[1], Action::PlaybackAdvance, 2);
  Bind(ctl[kB], audio_capture_[0], Action::Advance, 7);
  Bind(ctl[kD], audio_capture_[1], Action::Advance, 7);
  Bind(ctl[kB], audio_playback_[0], Action::PlaybackAdvance, 8);
  Bind(ctl[kD], audio_playback_[1], Action::PlaybackAdvance, 8);
  Bind(ctl[kB], video_playback_[0], Action::Flush, 6);
  Bind(ctl[kC], video_playback_[1], Action::Flush, 3);
  Bind(ctl[kB], audio_playback_[0], Action::Flush, 10);
  Bind(ctl[kD], audio_playback_[1], Action::Flush, 10);
}

// Looks the ring up by its status register. For a register that belongs to no ring it returns
// false and leaves *status untouched, so the caller can answer the read itself.
bool RingModel::StatusAt(uint32_t reg, uint32_t* status) const {
  for (uint32_t c = 0; c < channels_; c++)
    for (const Ring* ring : {&video_capture_[c], &audio_capture_[c], &video_playback_[c], &audio_playback_[c]})
      if (ring->status == reg) {
        *status = Status(*ring);
        return true;
      }
  return false;
}

// Puts channel 0's capture rings behind a second register file too, at the older capture offsets.
// Control writes there go to ViewWritten, status reads give the ring's own status word, and Fill
// stores the stamps in both files. The view is kept by pointer and must outlive its use here;
// sdPitch applies to the two standard-definition modes.
void RingModel::AttachDriverView(RegisterFile& view, uint32_t sdPitch) {
  view_ = &view;
  sd_pitch_ = sdPitch;
  for (Ring* ring : {&video_capture_[0], &audio_capture_[0]}) {
    const uint32_t bank = ring->video ? kVideoCapture : kAudioCapture;
    ring->view_control = bank + kOlderCapture.control;
    ring->view_status = bank + kOlderCapture.status;
    ring->view_stamp_low = bank + kOlderCapture.stamp_low;
    ring->view_stamp_high = bank + kOlderCapture.stamp_high;
    view.OnWrite(ring->view_control,
                 [this, ring](uint32_t, uint32_t before, uint32_t written) { ViewWritten(*ring, before, written); });
    view.OnRead(ring->view_status, [this, ring](uint32_t, uint32_t) { return Status(*ring); });
  }
}

// The driver's request (bit 1) and advance (bit 2) in its view of a capture ring.
void RingModel::ViewWritten(Ring& ring, uint32_t before, uint32_t written) {
  constexpr uint32_t kRequest = 1u << 1, kAdvance = 1u << 2;
  if (written & kRequest) {
    if (!ring.driver_view) {
      // From now on the ring fills where the driver reads; the buffers waiting move there.
      ring.driver_view = true;
      // A full ring has r equal to w, which the formula would count as 0, hence the separate case.
      // With size 4, r 3 and w 1, (1 + 4 - 3) % 4 gives 2 waiting buffers, numbers 3 and 0.
      const uint32_t waiting = ring.empty ? 0 : ring.full ? ring.size : (ring.w + ring.size - ring.r) % ring.size;
      for (uint32_t i = 0; i < waiting; i++) {
        // Each waiting buffer is drawn again with its own frame number and time, so the driver
        // finds the same frames at the new place.
        const uint32_t n = (ring.r + i) % ring.size;
        RenderForDriver(ring, n, ring.numbers[n], ring.taken_at[n]);
      }
    }
    ring.flag = !ring.empty;
  } else if ((before ^ written) & kRequest) {
    ring.flag = false;
  }
  // Only a 0 to 1 change advances, so holding the bit set over several writes frees one buffer.
  if (~before & written & kAdvance) Advance(ring);
  ScheduleNext();
}

// Waiting events hold a pointer to this object and must not fire after it is gone.
RingModel::~RingModel() { hwsim::cancel_owner(this); }

void RingModel::ScheduleNext() {
  // Finds the earliest period end among the running rings; each ring's next end is its origin plus
  // the start of period ticks + 1.
  int64_t next = kNoEvent;
  for (uint32_t c = 0; c < channels_; c++)
    for (const Ring* ring : {&video_capture_[c], &audio_capture_[c], &video_playback_[c], &audio_playback_[c]})
      if (ring->enabled && PeriodStart(*ring, 1) > 0 && !Idle(*ring))
        next = std::min(next, ring->origin + PeriodStart(*ring, ring->ticks + 1));
  // An event already waiting for the same or an earlier time is enough, because its Update ends by
  // scheduling the next one.
  if (next == kNoEvent || next >= next_event_) return;
  next_event_ = next;
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  // The event queue runs on system time, so the distance in card time is added to the current
  // system time: a period end at 5000 seen at card time 4200 is scheduled 800 units ahead. One
  // that is already past is due at once.
  hwsim::schedule_at(t.QuadPart + std::max<int64_t>(next - card_time_(), 0), this, [this, next] {
    std::lock_guard<std::mutex> g(lock_);
    // An event overtaken by an earlier one still fires, but it must not clear the mark of the one
    // now awaited. Its Update does no harm, since periods already counted are not counted again.
    if (next_event_ == next) next_event_ = kNoEvent;
    Update();
  });
}

void RingModel::Bind(uint32_t reg, Ring& ring, Action action, uint32_t bit) {
  // Entries are appended, so one register can serve several rings, and Written runs their actions
  // in the order they were bound.
  bits_[reg].push_back({&ring, action, 1u << bit});
}

// A capture ring whose selection now names another source starts that source's timing.
void RingModel::TrackSource(Ring& ring) {
  if (!ring.capture) return;
  const int source = SourceIndex(ring);
  // Losing the source is remembered as -1 without touching the timing. When a source comes back,
  // that counts as a change and an enabled ring restarts.
  if (source == ring.source) return;
  ring.source = source;
  if (ring.enabled && source >= 0) Restart(ring);
}

void RingModel::Written(uint32_t reg, uint32_t before, uint32_t written) {
  // The output's standard changes: its timing, and that of the rings showing on it, starts again.
  if (layout_ == Layout::Bridge && reg == bridge_control_[0] && ((before ^ written) >> kBridgeNtscBit & 1u)) {
    output_origin_ = card_time_();
    for (uint32_t c = 0; c < channels_; c++)
      for (Ring* ring : {&video_playback_[c], &audio_playback_[c]}) {
        ring->origin = output_origin_;
        ring->ticks = 0;
      }
  }
  // A select field written in this register takes effect now.
  for (uint32_t c = 0; c < channels_; c++) {
    // Every channel's rings are checked, whatever register was written, because an audio ring's
    // source can depend on the select field in the video ring's register.
    TrackSource(video_capture_[c]);
    TrackSource(audio_capture_[c]);
  }
  // If 0x01 becomes 0x81, only 0x80 is rising and changed: on an A7 capture ring this advances and
  // leaves the enable alone. Writing 0x81 again advances nothing, so the host must clear the bit
  // between two advances.
  const uint32_t rising = ~before & written;
  const uint32_t changed = before ^ written;
  for (const Bit& b : bits_[reg]) {
    Ring& ring = *b.ring;
    switch (b.action) {
      case Action::Load:
        if (rising & b.mask) Load(ring);
        break;
      case Action::Enable:
        if (changed & b.mask) Enable(ring, written & b.mask);
        break;
      case Action::Request:
        // Every write of the bit asks again; clearing it withdraws the request.
        if (written & b.mask)
          ring.flag = !ring.empty;
        else if (changed & b.mask)
          ring.flag = false;
        break;
      case Action::Advance:
        if (rising & b.mask) Advance(ring);
        break;
      case Action::PlaybackAdvance:
        if (rising & b.mask && !ring.full) {
          // A bridge playback ring shows its first buffer at its output's next frame begin.
          if (layout_ == Layout::Bridge && ring.empty) {
            // Frames that have already ended are counted as done, or Periods would take the new
            // buffer at once. At 900000 after the output's origin, with a period of 400000, ticks
            // becomes 2 and the buffer is taken at 1200000.
            ring.origin = output_origin_;
            ring.ticks = OutputTicks(card_time_());
          }
          // The show time is sampled here, so the host must write both stamp registers before it
          // raises the advance bit. They count steps of 10 us: 5 becomes 500 in units of 100 ns.
          if (layout_ != Layout::Bridge)
            ring.times[ring.w] =
                static_cast<int64_t>((uint64_t(regs_.Peek(ring.stamp_high)) << 32 | regs_.Peek(ring.stamp_low)) * 100);
          ring.w = (ring.w + 1) % ring.size;
          ring.empty = false;
          // Equal indexes mean full after a buffer was added and empty after one was taken; the
          // two flags keep these cases apart.
          ring.full = ring.w == ring.r;
        }
        break;
      case Action::Flush:
        if (rising & b.mask) {
          // Drops every waiting buffer by moving the read index up to the write index, so the next
          // buffer goes into the slot it would have used anyway.
          ring.r = ring.w;
          ring.empty = true;
          ring.full = false;
        }
        break;
    }
  }
  ScheduleNext();
}

// Audio blocks come every 40 ms; video frames and playback buffers at the source's frame rate
// (bridge playback: 25 frames a second, 30000/1001 with control A bit 12).
void RingModel::UseSlots(uint32_t base, uint32_t stride, std::function<int64_t()> period) {
  // Only channel 0's video playback gets these addresses, but the period function applies to every
  // video playback ring. A later Load of the ring replaces the addresses.
  for (uint32_t n = 0; n < kBuffers; n++) video_playback_[0].addresses[n] = base + n * stride;
  slot_period_ = std::move(period);
}

// Gives the distance from a ring's origin to the start of period k. The first matching rule wins:
// slot period, fixed audio period, bridge output, then the frame rate of a source. A capture ring
// without a source, like a playback ring, uses the source numbered as its channel.
int64_t RingModel::PeriodStart(const Ring& ring, uint64_t k) const {
  if (slot_period_ && ring.video && !ring.capture) return static_cast<int64_t>(k) * slot_period_();
  if (!ring.video && (ring.capture || layout_ != Layout::Bridge)) return static_cast<int64_t>(k) * SignalSource::kAudioPeriod;
  if (layout_ == Layout::Bridge && !ring.capture) return static_cast<int64_t>(k) * OutputPeriod();
  const int source = ring.capture ? SourceIndex(ring) : -1;
  return signal_[source < 0 ? ring.channel : static_cast<uint32_t>(source)].PeriodStart(k);
}

int64_t RingModel::OutputPeriod() const {
  const bool ntsc = regs_.Peek(bridge_control_[0]) >> kBridgeNtscBit & 1u;
  // In units of 100 ns, 1001000 / 3 truncates to 333666 and 400000 is 40 ms. OutputFrameBegin and
  // the bridge playback rings use this same value and so stay in step.
  return ntsc ? 1001000 / 3 : 400000;
}

uint64_t RingModel::OutputTicks(int64_t now) const {
  return now > output_origin_ ? static_cast<uint64_t>((now - output_origin_) / OutputPeriod()) : 0;
}

uint32_t RingModel::OutputFrameBegin(bool high) const {
  // Rounds the present down to the begin of the current output frame. With origin 0, a period of
  // 400000, time 900000 and no clock step, the frame began at 800000, which reads as 8000 in the
  // card clock's 10-us units.
  const int64_t begin = output_origin_ + static_cast<int64_t>(OutputTicks(card_time_())) * OutputPeriod();
  const uint64_t clock = static_cast<uint64_t>(begin + clock_step_) / 100;
  return static_cast<uint32_t>(high ? clock >> 32 : clock);
}

// The source's timing starts again now (enable, mode change).
void RingModel::Restart(Ring& ring) {
  ring.origin = card_time_();
  ring.ticks = 0;
}

uint32_t RingModel::Status(const Ring& ring) const {
  // Full, empty and flag are bits 31, 30 and 29, the read index starts at bit 8 and the write
  // index at bit 0. A ring with r 1, w 3 and the flag set reads 0x20000103.
  return (ring.full ? 1u << 31 : 0) | (ring.empty ? 1u << 30 : 0) | (ring.flag ? 1u << 29 : 0) | (ring.r & 7) << 8 |
         (ring.w & 7);
}

bool RingModel::FrameReady(uint32_t channel) const {
  const uint32_t c = channel % kChannels;
  const Ring& ring = video_capture_[c];
  // Before any input is named, the input front end watches the channel's first input.
  if (select_[c] == SelectField::Input && !inputs_[c].empty() && SelectValue(ring) == 0)
    return signal_[inputs_[c].front().source % kSources].Locked();
  const int source = SourceIndex(ring);
  return source >= 0 && signal_[source].Locked();
}

int RingModel::SourceIndex(const Ring& ring) const {
  const std::vector<ChannelInput>& inputs = inputs_[ring.channel];
  // Until WireInputs is first called, each channel takes the source of its own number. After that,
  // a channel without inputs has no source.
  if (inputs.empty()) return wired_ ? -1 : static_cast<int>(ring.channel);
  const uint32_t value = SelectValue(ring);
  // Inputs sharing an audio path (analog line input): the one whose picture is selected plays.
  const uint32_t picture = ring.video ? value : SelectValue(video_capture_[ring.channel]);
  int found = -1;
  // If two inputs share audio value 2 and have video values 1 and 4, an audio ring with picture 4
  // selected gets the second. If neither matches the picture, the first stays chosen. For a video
  // ring the first match ends the search.
  for (const ChannelInput& in : inputs) {
    if ((ring.video ? in.video : in.audio) != value) continue;
    // An input whose path gate reports that nothing is carried is passed over, so a later input
    // with the same value can still be found.
    if (const auto& carried = path_gate_[in.source % kSources]; carried && !carried()) continue;
    if (found < 0 || in.video == picture) found = static_cast<int>(in.source % kSources);
    if (in.video == picture) break;
  }
  return found;
}

uint32_t RingModel::SelectValue(const Ring& ring) const {
  if (layout_ == Layout::Bridge) {
    const RouteBits* bits = (ring.video ? kBridgeVideoRoute : kBridgeAudioRoute)[ring.channel % 2];
    uint32_t value = 0;
    // The two route bits may sit in different registers. For channel 0 audio they are bit 16 of
    // control index 1 and bit 18 of index 2, so bit 18 alone gives the value 2.
    for (uint32_t i = 0; i < 2; i++) value |= ((regs_.Peek(bridge_control_[bits[i].control]) >> bits[i].bit) & 1) << i;
    return value;
  }
  const uint32_t control = regs_.Peek(ring.control);
  // For example, a control value of 0x5001 selects input 5.
  if (select_[ring.channel] == SelectField::Input) return (control >> kInputShift) & kInputMask;
  return (control >> (ring.video ? kVideoRouteShift : kAudioRouteShift)) & kRouteMask;
}

void RingModel::Update() {
  // One reading of the clock serves all rings, so they are brought to the same instant.
  const int64_t now = card_time_();
  for (uint32_t c = 0; c < channels_; c++) {
    Update(video_capture_[c], now);
    Update(audio_capture_[c], now);
    Update(video_playback_[c], now);
    Update(audio_playback_[c], now);
  }
  ScheduleNext();
}

void RingModel::Update(Ring& ring, int64_t now) {
  TrackSource(ring);
  Periods(ring, now);
}

// Every period that has ended since the last look fills (capture) or takes (playback) a buffer.
void RingModel::Periods(Ring& ring, int64_t now) {
  // With a period of 0 the next end would stay at the origin and the loop below would never
  // finish.
  if (PeriodStart(ring, 1) <= 0 || Idle(ring)) return;
  while (ring.enabled) {
    // Computed from the origin and the tick count rather than from the time of this call, so a
    // late call shifts nothing: origin 1000, ticks 2 and a period of 400000 give 1201000.
    const int64_t at = ring.origin + PeriodStart(ring, ring.ticks + 1);
    if (at > now) break;
    ring.ticks++;
    if (ring.capture) {
      const int source = SourceIndex(ring);
      // Such a period passes without a frame, but ticks has already counted it. Capture therefore
      // resumes in its old rhythm, and the missed periods are not made up.
      if (source < 0 || !signal_[source].Locked() || ring_stall_) continue;
      if (ring.full) {
        // A dropped frame uses up its number: if 7 was stored and 8 dropped, the next stored frame
        // is 9. Bridge audio also skips the dropped block's samples, so the gap in the sound has
        // the right length.
        ring.frames++;
        ring.dropped++;
        if (layout_ == Layout::Bridge && !ring.video) ring.samples += BridgeAudioFrames(ring.w);
      } else {
        Fill(ring, at);
      }
    } else if (layout_ != Layout::Bridge) {
      if (!ring_stall_) Play(ring, at);
    } else if (!ring.empty) {
      // Bridge playback only frees the buffer; it neither logs it nor compares a show time.
      ring.r = (ring.r + 1) % ring.size;
      ring.full = false;
      ring.empty = ring.r == ring.w;
      // Once idle, the ring stops counting periods; the next PlaybackAdvance on an empty ring sets
      // ticks afresh.
      if (Idle(ring)) break;
    }
  }
}

void RingModel::Play(Ring& ring, int64_t at) {
  if (ring.empty) {
    // An enabled ring with nothing to show counts an underrun for every period, including those
    // before its first buffer.
    ring.underruns++;
    return;
  }
  const int64_t card = at + clock_step_;
  // The time compared at the card clock's 10-us resolution; a slot ring shows its slots untimed.
  if (!(slot_period_ && ring.video) && card / 100 < ring.times[ring.r] / 100) {
    // The buffer is not due yet, so it keeps its place and is tried again a period later. Card
    // time 12345 against a due time of 12399 compares 123 with 123 and shows it; a due time of
    // 12400 gives 124 and waits.
    ring.repeated++;
    return;
  }
  OutputEntry entry{card, ring.r, ring.times[ring.r], {}};
  const uint32_t keep = ring.video ? keep_video_bytes_ : kAudioBlock;
  if (keep) {
    entry.bytes.resize(keep);
    // When the card memory cannot be read, the entry is still logged, with no bytes, so the order
    // and times of the output stay complete.
    if (!memory_.Read(ring.addresses[ring.r], entry.bytes.data(), keep)) entry.bytes.clear();
  }
  ring.log.push_back(std::move(entry));
  ring.shown++;
  ring.r = (ring.r + 1) % ring.size;
  ring.full = false;
  ring.empty = ring.r == ring.w;
}

void RingModel::Fill(Ring& ring, int64_t at) {
  // Counts buffers filled by a catch-up from a register write or test control instead of by a
  // scheduled event.
  if (!hwsim::in_event()) filled_outside_events_++;
  // The stamp comes from the period's end, not from the time of this call, so a late fill still
  // carries the right time, in 10-us units.
  uint64_t stamp = static_cast<uint64_t>(at + clock_step_) / 100;
  // The first stamp of a ring has no predecessor to repeat and is kept as it is.
  if (repeat_stamp_ && ring.last_stamp) stamp = ring.last_stamp;
  ring.last_stamp = stamp;
  const uint32_t frame = ++ring.frames;
  const uint32_t w = ring.w;
  const int selected = SourceIndex(ring);
  const uint32_t index = selected < 0 ? ring.channel : static_cast<uint32_t>(selected);
  SignalSource& source = signal_[index];
  ring.numbers[w] = frame;
  ring.taken_at[w] = at;
  // Once the driver has made a request in its view, new buffers go where that view expects them
  // instead of to the bridge addresses.
  if (layout_ == Layout::Bridge && ring.driver_view) {
    RenderForDriver(ring, w, frame, at);
  } else if (layout_ == Layout::Bridge) {
    if (ring.video) {
      source.RenderVideo(memory_, ring.addresses[w], frame, kBridgeWidth, kBridgeHeight);
    } else {
      // The block length depends on the buffer index, so samples keeps a running total that tells
      // where the next block's tone starts.
      const uint32_t frames = BridgeAudioFrames(w);
      source.RenderAudioWords(memory_, ring.addresses[w], ring.samples, frames, kBridgeAudioRate);
      ring.samples += frames;
    }
  } else if (ring.video) {
    // The A7 and Xilinx layouts write frames at the programmed size (0: the source's).
    const uint32_t size = regs_.Peek(ring.size_register);
    // 0x07800438 means 1920 by 1080. If either side exceeds kMaxSide both become 0, which selects
    // the source's own size.
    uint32_t width = size >> 16;
    uint32_t height = size & 0xFFFF;
    if (width > kMaxSide || height > kMaxSide) width = height = 0;
    const uint32_t mode = source.Mode().mode;
    const uint32_t pitch = mode == kSdNtscMode || mode == kSdPalMode ? sd_pitch_ : 0;
    source.RenderVideo(memory_, ring.addresses[w], frame, width, height, pitch);
  } else if (audio_gate_[index] && audio_gate_[index]()) {
    // A gated source gives a block of silence, but the frame count has still moved on, so the tone
    // later continues at its proper place.
    memory_.Fill(ring.addresses[w], 0, SignalSource::kAudioBlockBytes);
  } else {
    source.RenderAudio(memory_, ring.addresses[w], frame - 1);
  }
  // Each buffer has its own pair of stamp registers, 4 bytes apart: on the A7, buffer 2 of video
  // channel 0 has its low word at 0x5018. Poke is used so that no write hook runs and nothing is
  // logged.
  regs_.Poke(ring.stamp_low + 4 * w, static_cast<uint32_t>(stamp));
  regs_.Poke(ring.stamp_high + 4 * w, static_cast<uint32_t>(stamp >> 32));
  if (view_ && ring.view_stamp_low) {
    view_->Poke(ring.view_stamp_low + 4 * w, static_cast<uint32_t>(stamp));
    view_->Poke(ring.view_stamp_high + 4 * w, static_cast<uint32_t>(stamp >> 32));
  }
  ring.w = (w + 1) % ring.size;
  ring.empty = false;
  ring.full = ring.w == ring.r;
}

void RingModel::RenderForDriver(Ring& ring, uint32_t n, uint32_t frame, int64_t at) {
  const int selected = SourceIndex(ring);
  SignalSource& source = signal_[selected < 0 ? ring.channel : static_cast<uint32_t>(selected)];
  if (ring.video) {
    const uint32_t mode = source.Mode().mode;
    const uint32_t pitch = mode == kSdNtscMode || mode == kSdPalMode ? sd_pitch_ : 0;
    // Width and height 0 ask for the source's own size, and n counts frame strides from the start
    // of card memory.
    source.RenderVideo(memory_, uint64_t(n) * kUnloadedFrameStride, frame, 0, 0, pitch);
  } else {
    // The input's tone runs on with the card's time, whatever the ring's capture did meanwhile.
    const int64_t begin = std::max<int64_t>(at + clock_step_ - SignalSource::kAudioPeriod, 0);
    // Converts units of 100 ns to frames at 48 kHz. A block ending at 800000 without a clock step
    // began 40 ms earlier, at 400000, which is audio frame 1920.
    source.RenderAudioFrom(memory_, kUnloadedAudioBase + uint64_t(n) * kAudioBlock,
                           static_cast<uint64_t>(begin) * 48000 / 10000000);
  }
}

void RingModel::Load(Ring& ring) {
  // The write hook runs after the value has been stored, so Peek sees the write that asked for the
  // load. 0x14000000 carries the load bit and a size of 4; a size of 0 or above kBuffers becomes
  // kBuffers.
  const uint32_t size = (regs_.Peek(ring.control) >> kSizeShift) & 0xF;
  ring.size = size == 0 || size > kBuffers ? kBuffers : size;
  // The addresses are copied now, so writing the address registers later has no effect before the
  // next load.
  for (uint32_t n = 0; n < kBuffers; n++) ring.addresses[n] = regs_.Peek(ring.address + 4 * n);
  ring.r = ring.w = 0;
  ring.empty = true;
  ring.full = false;
  ring.flag = false;
}

void RingModel::Enable(Ring& ring, bool on) {
  if (ring.capture && ring.channel >= capture_channels_) return;  // a ring the board does not have
  // The periods that ended before the write are the card's, even when their event runs late.
  Periods(ring, card_time_());
  // Switching off stops the timing but keeps the waiting buffers, which the host can still advance
  // through.
  ring.enabled = on;
  if (!on) return;
  // Recorded here so that the next TrackSource sees no change and does not restart the timing a
  // second time.
  if (ring.capture) ring.source = SourceIndex(ring);
  Restart(ring);
}

void RingModel::Advance(Ring& ring) {
  // Moving r past w on an empty ring would make old buffers look like waiting ones.
  if (ring.empty) return;
  ring.r = (ring.r + 1) % ring.size;
  ring.full = false;
  ring.empty = ring.r == ring.w;
}

// Returns the rings to empty and stopped. Buffer addresses, frame and drop counts and the output
// logs are kept.
void RingModel::Reset() {
  for (uint32_t c = 0; c < channels_; c++)
    for (Ring* ring : {&video_capture_[c], &audio_capture_[c], &video_playback_[c], &audio_playback_[c]}) {
      ring->enabled = ring->full = ring->flag = ring->driver_view = false;
      ring->empty = true;
      ring->r = ring->w = 0;
      ring->ticks = 0;
    }
  // Only the rings' own bits clear; the registers' other fields keep what was written.
  for (const auto& entry : bits_) {
    uint32_t mask = 0;
    for (const Bit& b : entry.second) mask |= b.mask;
    // Poke skips the write hook; an ordinary write would run the bound actions again.
    regs_.Poke(entry.first, regs_.Peek(entry.first) & ~mask);
  }
}

// ---- test controls

void RingModel::SetInput(uint32_t source, bool present) {
  std::lock_guard<std::mutex> g(lock_);
  // Periods that have already ended are worked off under the old setting before it changes. The
  // other setters below that call Update first do so for the same reason.
  Update();
  signal_[source % kSources].SetLocked(present);
}

// The capture rings reading the source start their timing again with its new mode.
bool RingModel::SetMode(uint32_t source, uint32_t mode) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  const uint32_t n = source % kSources;
  // A refused mode leaves the rings' timing alone. Otherwise only video rings restart, since the
  // audio period does not depend on the mode.
  if (!signal_[n].SetMode(mode)) return false;
  for (uint32_t c = 0; c < channels_; c++)
    if (SourceIndex(video_capture_[c]) == static_cast<int>(n)) Restart(video_capture_[c]);
  return true;
}

void RingModel::SetMode(uint32_t source, const SignalMode& mode) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  const uint32_t n = source % kSources;
  signal_[n].SetMode(mode);
  for (uint32_t c = 0; c < channels_; c++)
    if (SourceIndex(video_capture_[c]) == static_cast<int>(n)) Restart(video_capture_[c]);
}

void RingModel::SetBits(uint32_t source, uint32_t bits) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  signal_[source % kSources].SetBits(bits);
}

void RingModel::SetNumber(uint32_t source, uint32_t number) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  signal_[source % kSources].SetNumber(number);
}

void RingModel::WireInputs(uint32_t channel, SelectField field, const std::vector<ChannelInput>& inputs) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  const uint32_t c = channel % kChannels;
  select_[c] = field;
  // The rings themselves are not touched here; TrackSource notices a different source at the next
  // update or control write and restarts the ring then.
  inputs_[c] = inputs;
  wired_ = true;
}

SignalMode RingModel::Mode(uint32_t source) {
  std::lock_guard<std::mutex> g(lock_);
  return signal_[source % kSources].Mode();
}

bool RingModel::Locked(uint32_t source) {
  std::lock_guard<std::mutex> g(lock_);
  return signal_[source % kSources].Locked();
}

uint32_t RingModel::Bits(uint32_t source) {
  std::lock_guard<std::mutex> g(lock_);
  return signal_[source % kSources].Bits();
}

uint32_t RingModel::Dropped(uint32_t channel, bool video) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  const uint32_t c = channel % kChannels;
  return video ? video_capture_[c].dropped : audio_capture_[c].dropped;
}

uint32_t RingModel::Taken(uint32_t channel, bool video) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  const uint32_t c = channel % kChannels;
  return video ? video_capture_[c].frames : audio_capture_[c].frames;
}

uint32_t RingModel::FilledOutsideEvents() {
  std::lock_guard<std::mutex> g(lock_);
  // Returned without an Update, which could itself fill buffers outside an event and raise the
  // count being asked for.
  return filled_outside_events_;
}

std::vector<RingModel::OutputEntry> RingModel::OutputLog(uint32_t channel, bool video) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  const uint32_t c = channel % kChannels;
  return video ? video_playback_[c].log : audio_playback_[c].log;
}

std::vector<RingModel::OutputEntry> RingModel::TakeOutputLog(uint32_t channel, bool video) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  const uint32_t c = channel % kChannels;
  std::vector<OutputEntry> taken;
  // The swap leaves the ring's log empty, so the next call returns only what was shown since.
  taken.swap(video ? video_playback_[c].log : audio_playback_[c].log);
  return taken;
}

RingModel::OutputCounts RingModel::Output(uint32_t channel, bool video) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  const Ring& ring = video ? video_playback_[channel % kChannels] : audio_playback_[channel % kChannels];
  return {ring.shown, ring.repeated, ring.underruns};
}

void RingModel::KeepOutputBytes(uint32_t videoBytes) {
  std::lock_guard<std::mutex> g(lock_);
  // Applies to buffers shown from now on; 0 logs video entries without their bytes, while audio
  // keeps a whole block regardless.
  keep_video_bytes_ = videoBytes;
}

void RingModel::SetRingStall(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  // Capture in every layout and playback outside the bridge pass over their periods while this is
  // on; bridge playback goes on freeing buffers.
  ring_stall_ = on;
}

void RingModel::SetRepeatStamp(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  Update();
  repeat_stamp_ = on;
}

}  // namespace cardsim
