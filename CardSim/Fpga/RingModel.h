// The capture and playback rings of an FPGA, one model for every register layout:
// - per channel a video and an audio capture ring (eight buffers) and a video and an audio
//   playback ring; capture rings take a frame per frame period of the channel's signal source
//   (audio: a block every 40 ms) into buffer W, rendered by the source, stamped with the card time
//   in 10-us units; a full ring drops the frame and counts it; status: W bits 0-2, R bits 8-10,
//   request flag bit 29, empty bit 30, full bit 31;
// - the rings move on the model's own hardware events, one at each period end of an enabled ring:
//   frames are drawn there, never inside a register access, which sees the rings as they stand,
//   except an enable write: its ring first takes the periods that ended before it, whose event may
//   run late;
// - what differs between layouts is where the registers lie and which bits act:
//   A7 (from FPGA 0x70300): banks 0x5000/0x4000/0x3000/0x2000 + 0x200 per channel, control +0
//     (enable bit 0, request bit 6, advance bit 7, load bit 28 with the ring size in bits 24-27),
//     status +4, stamps +0x10/+0x30, buffer addresses +0x50; playback control +0 (enable bit 0,
//     advance bit 1, flush bit 2, load bit 28), status +4, addresses +0x20;
//   A7 frames are rendered at the size control +8 programs, older A7 and Xilinx frames at the
//     size bank +0x54 (0x5054) programs (width bits 16-31, height 0-15; 0 or a side past 8192:
//     the source's);
//   older A7: capture control +4 (load), status +8, stamps +0xC/+0x2C; channel 0 enables through
//     0x5000/0x4000 bit 0 and requests/advances through 0x5058/0x4058 bits 1/2;
//   Xilinx (one channel): control +4 (enable bit 0, request bit 1, advance bit 2; playback
//     advance bit 1, flush bit 2), status +8, capture stamps +0xC/+0x2C; from FPGA 0x60200 the
//     enable moves to 0x505C/0x4054/0x305C and the pulses to 0x5058/0x4058/0x3058/0x2018 (audio
//     playback enable and both flushes stay in +4).
//   bridge (two channels, the bridge FPGA model forwards its control writes and queue reads
//     here): status 0x94/0x204 video capture, 0x98/0x250 video playback, 0xC0/0x304 audio
//     capture, 0xC4/0x358 audio playback; enables A2/C4 video, B11/D11 audio; advances B2/C0,
//     B3/C2, B7/D7, B8/D8; flushes B6/C3, B10/D10; capture stamps 0x9C/0x210 and 0x118/0x230
//     (video), 0xC8/0x310 and 0x138/0x330 (audio); buffers at fixed card addresses; video frames
//     720 x 576, audio blocks of 2109 or 2110 frames at 52734.375 Hz (2110 in buffers 2, 5, 7),
//     one 32-bit word a frame; channel 0's output runs from power-on, one frame a period (control
//     A bit 12: NTSC; a change of the bit starts its timing again), whether or not a buffer waits:
//     its frame-begin time (0x158/0x15C) moves with it; playback rings show a buffer at each of
//     their output's frame begins while they hold one.
// Board inputs own their sources (input n: source n; rows without inputs: channel c's is source c).
// A channel wired to board inputs captures from the one its control register's select field names:
// the input field (bits 12-17) or the route fields (video bits 10-11, audio bits 3-4); a channel of
// a wired card without inputs captures nothing.
// Playback rings (A7 and Xilinx layouts) play while enabled: the card time at which a buffer is to
// appear is latched from the ring's time registers (10-us units) as the buffer is handed over; at
// each period end (video: the channel's frame period, audio: 40 ms) the ring shows its next buffer
// once the card time has reached that buffer's time, else repeats the last one shown; an empty ring
// counts an underrun. Every buffer shown goes into the output log with its card time.
// Rings nobody loads (older A7, Xilinx) have their buffers where the driver reads them without a
// layout: video at n x 5,184,000, audio at 0x4F1A000 + n x 30720. A card whose FPGA lays
// standard-definition frames (sources of modes 0 and 1) at a wider pitch draws their lines that
// many pixels apart (SetSdPitch).
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "CardSim/Bus/CardMemory.h"
#include "CardSim/Fpga/RegisterFile.h"
#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

class RingModel {
 public:
  enum class Layout { A7, A7Older, Xilinx, XilinxOlder, Bridge };
  static constexpr uint32_t kChannels = 4;
  static constexpr uint32_t kSources = 8;
  static constexpr uint32_t kBuffers = 8;
  static constexpr uint32_t kAudioBlock = 30720;
  static constexpr uint32_t kUnloadedAudioBase = 0x4F1A000;
  static constexpr uint32_t kUnloadedFrameStride = 5184000;
  // Xilinx playback rings: video buffer n at 41,472,000 + n x 5,184,000, audio at 0x4F56000 + n x 30720.
  static constexpr uint32_t kUnloadedPlaybackFrameBase = 41472000;
  static constexpr uint32_t kUnloadedPlaybackAudioBase = 0x4F56000;
  // Card time in 100-ns units since power-on.
  using Clock = std::function<int64_t()>;

  // The model hooks the rings' registers in `regs`; the card's lock guards it.
  RingModel(RegisterFile& regs, CardMemory& memory, std::mutex& lock, Clock cardTime, Layout layout);
  // The bridge layout on the control registers A-D at these offsets.
  RingModel(RegisterFile& regs, CardMemory& memory, std::mutex& lock, Clock cardTime,
            const std::array<uint32_t, 4>& bridgeControl);
  ~RingModel();
  RingModel(const RingModel&) = delete;
  RingModel& operator=(const RingModel&) = delete;

  static Layout A7LayoutOf(uint32_t fpgaVersion) { return fpgaVersion < 0x70300 ? Layout::A7Older : Layout::A7; }
  static Layout XilinxLayoutOf(uint32_t fpgaVersion) {
    return fpgaVersion < 0x60200 ? Layout::XilinxOlder : Layout::Xilinx;
  }
  uint32_t Channels() const { return channels_; }
  // A board with fewer capture channels than the layout has: the capture rings of channel
  // `channels` on are not there, their enables start nothing. Called once, at build.
  void SetCaptureChannels(uint32_t channels) { capture_channels_ = channels; }

  // ---- under the card's lock (register hooks, engines)
  // Brings every ring up to the card time now.
  void Update();
  // A card-logic reset: every ring stops, empties and forgets its buffer numbers; the rings'
  // enable, request, advance, flush and load bits read 0, the other bits of their registers stay.
  void Reset();
  // The channel's input front end sees frames: its board input is locked and the capture
  // control's input field names that input or none yet. Capture need not be enabled.
  bool FrameReady(uint32_t channel) const;
  // The source the channel's video capture fills from now; -1 for none.
  int SelectedSource(uint32_t channel) const { return SourceIndex(video_capture_[channel % kChannels]); }
  // Bridge layout: a control register was written (the bridge FPGA model's hook calls it).
  void ControlWritten(uint32_t reg, uint32_t before, uint32_t written) { Written(reg, before, written); }
  // Bridge layout: the status of the ring whose status register is `reg`; false for another
  // register.
  bool StatusAt(uint32_t reg, uint32_t* status) const;
  // Bridge layout: channel 0's capture rings also answer the first-generation registers of `view`
  // (the card's register file the driver reaches): request bit 1 and advance bit 2 of 0x5004 and
  // 0x4004, status 0x5008/0x4008, stamps +0xC/+0x2C. A ring the driver has asked for a buffer there
  // fills at the driver's default layout from then on, and the buffers waiting move there: video
  // n x 5,184,000 at the source's size (standard-definition lines `sdPitch` pixels apart), audio
  // 0x4F1A000 + n x 30720 in 40-ms blocks.
  // The enables stay the bridge's. Called once, at build.
  void AttachDriverView(RegisterFile& view, uint32_t sdPitch);
  // Bridge layout: the card time (10-us units) at which channel 0's output began its current frame.
  uint32_t OutputFrameBegin(bool high) const;
  // Bridge card memory: buffer n of a ring at (base + words * n) * 4.
  static constexpr uint32_t kBridgeVideoCaptureBase[2] = {414720, 4609024};
  static constexpr uint32_t kBridgeVideoPlaybackBase[2] = {2073600, 6267904};
  static constexpr uint32_t kBridgeVideoWords = 207360;
  static constexpr uint32_t kBridgeAudioCaptureBase[2] = {0x38F400, 0x78F400};
  static constexpr uint32_t kBridgeAudioPlaybackBase[2] = {0x397400, 0x797400};
  static constexpr uint32_t kBridgeAudioWords = 4096;
  static constexpr double kBridgeAudioRate = 52734.375;
  // Card frames of the audio block in buffer n.
  static uint32_t BridgeAudioFrames(uint32_t n) { return n == 2 || n == 5 || n == 7 ? 2110 : 2109; }
  // Offset of the card clock against the system clock (100-ns units).
  int64_t ClockStep() const { return clock_step_; }
  void AddClockStep(int64_t step) { clock_step_ += step; }

  // ---- test controls (take the card's lock); sources by number (board input n, or channel c's)
  void SetInput(uint32_t source, bool present);
  // The source's signal: mode by SDK number (false for an unknown one), card bit count.
  bool SetMode(uint32_t source, uint32_t mode);
  // The source's signal: any timing (also one without an SDK mode number).
  void SetMode(uint32_t source, const SignalMode& mode);
  void SetBits(uint32_t source, uint32_t bits);
  // The number the source draws and whose tone pair it plays (SignalSource::SetNumber).
  void SetNumber(uint32_t source, uint32_t number);
  SignalMode Mode(uint32_t source);
  bool Locked(uint32_t source);
  uint32_t Bits(uint32_t source);
  // Where a wired channel's select fields lie: the input field (bits 12-17 of its capture controls)
  // or the route fields (video control bits 10-11, audio control bits 3-4, each bit 0 + 2 x bit 1).
  enum class SelectField { Input, Route };
  // A board input wired to a channel: its source and the select-field values naming it (video and
  // audio; a value the field cannot hold never selects it).
  struct ChannelInput {
    uint32_t source, video, audio;
  };
  // Wires the channel's board inputs; from then on every channel without inputs captures nothing.
  // Called at build.
  void WireInputs(uint32_t channel, SelectField field, const std::vector<ChannelInput>& inputs);
  // A codec between source `source` and the audio rings, set at build: while `silent` answers
  // true (asked under the card's lock), the audio blocks filled from that source carry silence.
  void SetAudioGate(uint32_t source, std::function<bool()> silent) {
    audio_gate_[source % kSources] = std::move(silent);
  }
  // A switch in front of source `source`'s select value, set at build: while `carried` answers
  // false (asked under the card's lock) no select field names that source (a decoder on a shared
  // path with another of its inputs selected).
  void SetPathGate(uint32_t source, std::function<bool()> carried) {
    path_gate_[source % kSources] = std::move(carried);
  }
  // Channel 0's video playback ring as a slot ring: buffer n at base + n x stride, one buffer shown
  // each `period()` (100-ns units, asked under the card's lock) whatever time it was written with.
  // Called once, at build.
  void UseSlots(uint32_t base, uint32_t stride, std::function<int64_t()> period);
  // A source itself, for the models that read the same input under the card's lock.
  const SignalSource& Source(uint32_t source) const { return signal_[source % kSources]; }
  // Frames and blocks a full ring dropped.
  uint32_t Dropped(uint32_t channel, bool video);
  // Frames or blocks the ring took so far, filled or dropped: the number the last one carries.
  uint32_t Taken(uint32_t channel, bool video);
  // Buffers filled outside the model's hardware events (by a register access or a test control).
  uint32_t FilledOutsideEvents();
  // Lines of standard-definition frames (sources of modes 0 and 1) `pixels` apart; 0: the width.
  // Called once, at build.
  void SetSdPitch(uint32_t pixels) { sd_pitch_ = pixels; }
  // The output of a playback ring: each buffer shown, with the card time its period began, its
  // number, the time written with it (100-ns units) and, when asked for, its first bytes.
  struct OutputEntry {
    int64_t card_time;
    uint32_t buffer;
    int64_t written_time;
    std::vector<uint8_t> bytes;
  };
  struct OutputCounts {
    uint32_t shown, repeated, underruns;
  };
  std::vector<OutputEntry> OutputLog(uint32_t channel, bool video);
  // The log's entries so far, taken out of it.
  std::vector<OutputEntry> TakeOutputLog(uint32_t channel, bool video);
  OutputCounts Output(uint32_t channel, bool video);
  // How many bytes of each shown video buffer the log keeps (0, the default: none); audio entries
  // keep their whole block.
  void KeepOutputBytes(uint32_t videoBytes);
  // Faults: the rings stop filling (and playing) though the inputs stay locked; every new buffer
  // repeats the previous buffer's stamp.
  void SetRingStall(bool on);
  void SetRepeatStamp(bool on);

 private:
  // What a register bit does to a ring.
  enum class Action { Load, Enable, Request, Advance, PlaybackAdvance, Flush };
  struct Ring {
    bool capture = true;
    bool video = true;
    uint32_t channel = 0;
    uint32_t control = 0, status = 0, stamp_low = 0, stamp_high = 0, address = 0, size_register = 0;
    // Bridge layout: the first-generation registers of the driver's view (0: none), and whether the
    // driver has taken the ring (it then fills at the driver's layout).
    uint32_t view_control = 0, view_status = 0, view_stamp_low = 0, view_stamp_high = 0;
    bool driver_view = false;
    bool enabled = false, full = false, empty = true, flag = false;
    uint32_t size = kBuffers, r = 0, w = 0;
    uint32_t addresses[kBuffers] = {};
    uint32_t numbers[kBuffers] = {};  // capture: the frame number each buffer holds
    int64_t taken_at[kBuffers] = {};  // capture: the card time each buffer was filled
    int64_t origin = 0;  // card time of period 0 of the source's current mode
    uint64_t ticks = 0;  // periods since the origin that have ended
    uint32_t frames = 0;  // buffers produced (or dropped) so far
    uint32_t dropped = 0;
    uint64_t last_stamp = 0;
    uint64_t samples = 0;  // bridge audio capture: card frames rendered so far
    int source = -1;  // capture: the source filled from; its timing starts again when it changes
    int64_t times[kBuffers] = {};  // playback: the card time each buffer is due, 100-ns units
    uint32_t shown = 0, repeated = 0, underruns = 0;
    std::vector<OutputEntry> log;
  };
  struct Bit {
    Ring* ring;
    Action action;
    uint32_t mask;
  };
  RingModel(RegisterFile& regs, CardMemory& memory, std::mutex& lock, Clock cardTime, Layout layout,
            const std::array<uint32_t, 4>& bridgeControl);
  void Place(Ring& ring, bool capture, bool video, uint32_t channel, uint32_t base);
  void PlaceBridge();
  uint32_t BridgeControl(uint32_t index) const { return bridge_control_[index]; }
  void Bind(uint32_t reg, Ring& ring, Action action, uint32_t bit);
  void Written(uint32_t reg, uint32_t before, uint32_t written);
  void Update(Ring& ring, int64_t now);
  // The ring's periods that ended by `now` and were not yet taken.
  void Periods(Ring& ring, int64_t now);
  // Schedules the hardware event at the next period end of an enabled ring, unless one is pending
  // by then.
  void ScheduleNext();
  void Fill(Ring& ring, int64_t at);
  // A playback ring's period end at card time `at`.
  void Play(Ring& ring, int64_t at);
  uint32_t Status(const Ring& ring) const;
  // The value of the ring's select field (input field or route field) in its control register.
  uint32_t SelectValue(const Ring& ring) const;
  // The source the ring fills from now: on a wired channel the selected input's, on an unwired
  // card the channel's own; -1 for none.
  int SourceIndex(const Ring& ring) const;
  int64_t PeriodStart(const Ring& ring, uint64_t k) const;
  // Bridge layout: the output's frame period (100-ns units) and its periods ended by `now`.
  int64_t OutputPeriod() const;
  uint64_t OutputTicks(int64_t now) const;
  // A bridge playback ring without a buffer: it waits for one, no period runs.
  bool Idle(const Ring& ring) const { return layout_ == Layout::Bridge && !ring.capture && ring.empty; }
  void Restart(Ring& ring);
  void TrackSource(Ring& ring);
  void Load(Ring& ring);
  void Enable(Ring& ring, bool on);
  void Advance(Ring& ring);
  void ViewWritten(Ring& ring, uint32_t before, uint32_t written);
  // Bridge layout: buffer n of a capture ring at the driver's layout, holding frame `frame` (audio:
  // the tone of the 40 ms before `at`, the card time the block was filled).
  void RenderForDriver(Ring& ring, uint32_t n, uint32_t frame, int64_t at);

  RegisterFile& regs_;
  CardMemory& memory_;
  std::mutex& lock_;
  Clock card_time_;
  Layout layout_;
  std::array<uint32_t, 4> bridge_control_{};
  RegisterFile* view_ = nullptr;  // bridge layout: the driver's first-generation registers
  uint32_t channels_;
  uint32_t capture_channels_ = kChannels;
  uint32_t filled_outside_events_ = 0;
  int64_t clock_step_ = 0;
  bool ring_stall_ = false;
  bool repeat_stamp_ = false;
  uint32_t sd_pitch_ = 0;
  int64_t output_origin_ = 0;  // bridge layout: card time at which the output's timing began
  uint32_t keep_video_bytes_ = 0;
  std::function<int64_t()> slot_period_;  // set: the video playback ring is a slot ring
  SignalSource signal_[kSources];
  std::function<bool()> audio_gate_[kSources];
  std::function<bool()> path_gate_[kSources];
  bool wired_ = false;  // some channel has board inputs
  SelectField select_[kChannels] = {};
  std::vector<ChannelInput> inputs_[kChannels];
  Ring video_capture_[kChannels];
  Ring audio_capture_[kChannels];
  Ring video_playback_[kChannels];
  Ring audio_playback_[kChannels];
  std::map<uint32_t, std::vector<Bit>> bits_;  // the acting bits of each ring register
  static constexpr int64_t kNoEvent = INT64_MAX;
  int64_t next_event_ = kNoEvent;  // card time of the earliest pending event
};

}  // namespace cardsim
