// The ASI ports of a transport-stream card (0x5100 one channel, 0x5510 and 0x5610 two), on the
// FPGA registers the SDK's maps name and the card-memory rings of 64-word elements:
// - input: while capture is enabled (0x5100 and channel 1: C4; channel 0: A2) each arriving packet
//   becomes an element at the write pointer C (a 4-byte arrival stamp, the card time's low word,
//   then S bytes, S by the channel's packet-length bit C5 or C7); C moves 64 words, wrapping. With
//   fewer than 2 free elements before the committed read pointer R the packet is dropped and
//   counted. Enabling, or a read-pointer write while disabled, restarts C there; R is taken at the
//   commit strobe's rise (C0; channel 0: B2).
// - output: plays from its read pointer P up to the write pointer committed at the strobe's rise
//   (C2; channel 0: B3). Element e lasts ((S - 1) x A + B' + S + 2) / 27,000,000 s, A and B' the
//   big-endian words of its header; its packet then goes to the cable (or only the log) with the
//   card time, and P moves 64 words. Writing the ring's first word onto an empty ring (the
//   port's setup) moves P there too.
// - 0x16C: nibble 5 in the channel's half while a cable or a file feeds the input (two-channel
//   cards: channel 0 bits 0-15, channel 1 bits 16-31; the 0x5100 the low half below FPGA 0x50103,
//   the high half from it); otherwise, and in the other bits, 0x16C is storage, as are 0x168 and
//   0x170.
// Packets move in batches per millisecond of card time (a hardware event while a port is busy,
// and at every access of a pointer register). A cable hands packets to its input through a queue,
// so no card holds another's lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "CardSim/Bus/CardMemory.h"
#include "CardSim/Fpga/RegisterFile.h"

namespace cardsim {

class AsiPorts {
 public:
  using Clock = std::function<int64_t()>;
  static constexpr uint32_t kElementWords = 64;
  static constexpr uint32_t kElementBytes = 256;
  static constexpr uint32_t kStampBytes = 4;
  static constexpr uint32_t kHeaderBytes = 4;
  static constexpr uint64_t kTicksPerSecond = 27000000;
  static constexpr uint32_t kLockedNibble = 5;
  static constexpr uint32_t kNewMapVersion = 0x50103;
  static constexpr int64_t kBatch = 10000;  // 1 ms in 100-ns units

  struct Layout {
    uint32_t type;
    uint32_t fpga_version;
    std::array<uint32_t, 4> control;  // register numbers of A, B, C, D
  };
  // What the output played: each packet with its card time (100-ns units, the end of its element).
  struct OutputLog {
    std::vector<uint8_t> bytes;
    std::vector<int64_t> times;
    std::vector<uint32_t> sizes;
    uint64_t packets = 0;
  };

  // Hooks the registers; `lock` guards the memory and the registers (the card's lock), `cardTime`
  // is the card clock.
  AsiPorts(RegisterFile& regs, CardMemory& memory, std::mutex& lock, Clock cardTime, Layout layout);
  ~AsiPorts();
  AsiPorts(const AsiPorts&) = delete;
  AsiPorts& operator=(const AsiPorts&) = delete;

  uint32_t Channels() const { return static_cast<uint32_t>(channels_.size()); }

  // ---- under the card's lock: a control register changed (index 0-3 of A-D)
  void ControlWritten(uint32_t control, uint32_t before, uint32_t written);

  // ---- controls (take the card's lock)
  // Channel `from` of `out`'s output feeds channel `to` of `in`'s input (any card, the same too).
  static void Connect(AsiPorts& out, uint32_t from, AsiPorts& in, uint32_t to);
  // A transport stream (whole packets of `packetSize` bytes) arriving at `bitRate` bits per second
  // from now, once or looping; an empty stream takes the source away.
  void SetFileSource(uint32_t channel, std::vector<uint8_t> stream, uint32_t packetSize, uint64_t bitRate, bool loop);
  OutputLog Output(uint32_t channel);
  void ClearOutput(uint32_t channel);
  // Packets the input dropped on a full ring, and those it wrote.
  uint64_t Dropped(uint32_t channel);
  uint64_t Captured(uint32_t channel);
  // Pointers in words: the output's P, the input's C.
  uint32_t PlayPointer(uint32_t channel);
  uint32_t CapturePointer(uint32_t channel);
  // Faults: no packets arrive and no status (no-signal); the outputs stop (ring-stall).
  void SetNoSignal(bool on);
  void SetRingStall(bool on);

 private:
  struct Bit {
    uint32_t control;  // 0-3
    uint32_t bit;
  };
  struct Packet {
    int64_t time;
    std::vector<uint8_t> bytes;
  };
  struct Channel {
    // Registers and bits.
    uint32_t capture_write_reg, playback_read_reg, capture_read_reg, playback_write_reg;
    Bit enable, capture_commit, playback_commit, length;
    uint32_t status_shift;
    uint32_t capture_first, capture_end, playback_first, playback_end;
    // Input.
    bool enabled = false;
    uint32_t c = 0, r = 0;
    uint64_t dropped = 0, captured = 0;
    std::mutex inbox_lock;  // guards inbox and fed_by_cable
    std::deque<Packet> inbox;
    bool fed_by_cable = false;
    std::vector<uint8_t> file;
    uint32_t file_packet = 188;
    uint64_t file_rate = 0;
    bool file_loop = false;
    int64_t file_start = 0;
    uint64_t file_next = 0;  // packets of the file delivered
    // Output.
    uint32_t p = 0, w = 0;
    bool setup_pending = false;  // the ring's first word written onto a drained ring, no commit yet
    int64_t next_start = 0;  // 27 MHz ticks
    bool idle = true;
    AsiPorts* cable = nullptr;
    uint32_t cable_channel = 0;
    OutputLog log;
  };

  uint32_t PacketSize(const Channel& ch) const;
  bool BitOf(const Bit& b) const;
  // Moves every port up to the card's time now; cable packets for other cards are queued to them.
  void AdvanceLocked();
  void PlayLocked(Channel& ch, int64_t nowTicks, std::vector<AsiPorts*>* woken);
  // Takes a pending setup write: P and W to the ring's first word.
  void ApplySetupLocked(Channel& ch);
  void FeedFileLocked(Channel& ch, int64_t now);
  void ReceiveLocked(Channel& ch, const uint8_t* packet, uint32_t size, int64_t time);
  bool ActiveLocked();
  uint32_t StatusLocked(uint32_t stored);
  void Wake();
  void Tick();

  RegisterFile& regs_;
  CardMemory& memory_;
  std::mutex& lock_;
  Clock card_time_;
  Layout layout_;
  std::vector<std::unique_ptr<Channel>> channels_;
  bool no_signal_ = false;
  bool ring_stall_ = false;
  std::atomic<bool> scheduled_{false};
};

}  // namespace cardsim
