#include "CardSim/Families/Plx/AsiPorts.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Platform/Kernel/hw_sim.h"

namespace cardsim {

namespace {

// Guards the cables between ports of any cards, and the set of live ports.
std::mutex g_cables;
std::set<AsiPorts*> g_ports;

constexpr uint32_t kA = 0, kB = 1, kC = 2;

int64_t SystemTime() {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart;
}

}  // namespace

AsiPorts::AsiPorts(RegisterFile& regs, CardMemory& memory, std::mutex& lock, Clock cardTime, Layout layout)
    : regs_(regs), memory_(memory), lock_(lock), card_time_(std::move(cardTime)), layout_(layout) {
  const bool newMap = layout.fpga_version >= kNewMapVersion;
  struct PortRegisters {
    uint32_t cw, pr, cr, pw;
    Bit enable, cc, pc, length;
    uint32_t shift, c0, c1, p0, p1;
  };
  auto add = [this](const PortRegisters& s) {
    auto ch = std::make_unique<Channel>();
    ch->capture_write_reg = s.cw;
    ch->playback_read_reg = s.pr;
    ch->capture_read_reg = s.cr;
    ch->playback_write_reg = s.pw;
    ch->enable = s.enable;
    ch->capture_commit = s.cc;
    ch->playback_commit = s.pc;
    ch->length = s.length;
    ch->status_shift = s.shift;
    ch->capture_first = s.c0;
    ch->capture_end = s.c1;
    ch->playback_first = s.p0;
    ch->playback_end = s.p1;
    ch->c = ch->r = s.c0;
    ch->p = ch->w = s.p0;
    channels_.push_back(std::move(ch));
  };
  auto channel = [](uint32_t cw, uint32_t pr, uint32_t cr, uint32_t pw, Bit enable, Bit cc, Bit pc, Bit length,
                    uint32_t shift, uint32_t c0, uint32_t c1, uint32_t p0, uint32_t p1) {
    return PortRegisters{cw, pr, cr, pw, enable, cc, pc, length, shift, c0, c1, p0, p1};
  };
  const bool twin = layout.type == 0x5510 || layout.type == 0x5610;
  if (twin) {
    add(channel(0x94, 0x98, newMap ? 0x268 : 0x254, newMap ? 0x26C : 0x258, {kA, 2}, {kB, 2}, {kB, 3}, {kC, 5}, 0,
                0x065400, 0x1FA400, 0x1FA400, 0x38F400));
    add(channel(0x204, 0x250, 0x260, 0x264, {kC, 4}, {kC, 0}, {kC, 2}, {kC, 7}, 16, 0x465400, 0x5FA400, 0x5FA400,
                0x78F400));
  } else {
    add(channel(0x204, 0x250, 0x260, 0x264, {kC, 4}, {kC, 0}, {kC, 2}, {kC, 5}, newMap ? 16 : 0, 0x465400, 0x5FA400,
                0x5FA400, 0x78F400));
  }
  for (auto& up : channels_) {
    Channel* ch = up.get();
    regs_.OnRead(ch->capture_write_reg, [this, ch](uint32_t, uint32_t) {
      AdvanceLocked();
      return ch->c;
    });
    regs_.OnRead(ch->playback_read_reg, [this, ch](uint32_t, uint32_t) {
      AdvanceLocked();
      ApplySetupLocked(*ch);
      return ch->p;
    });
    regs_.OnWrite(ch->capture_read_reg, [this, ch](uint32_t, uint32_t, uint32_t written) {
      if (ch->enabled) return;
      AdvanceLocked();
      ch->c = ch->r = written;
    });
    regs_.OnWrite(ch->playback_write_reg, [this, ch](uint32_t, uint32_t, uint32_t written) {
      AdvanceLocked();
      // The ring's first word written onto a drained ring is the port's setup, unless the commit
      // follows at once: then it is a transfer that ended at the ring's end, whose piece P must
      // still play. Anything else first (a read of P, another write) takes it as the setup.
      ApplySetupLocked(*ch);
      ch->setup_pending = ch->p == ch->w && written == ch->playback_first;
    });
  }
  regs_.OnRead(0x16C, [this](uint32_t, uint32_t stored) { return StatusLocked(stored); });
  std::lock_guard<std::mutex> g(g_cables);
  g_ports.insert(this);
}

AsiPorts::~AsiPorts() {
  {
    std::lock_guard<std::mutex> g(g_cables);
    g_ports.erase(this);
    for (AsiPorts* other : g_ports)
      for (auto& ch : other->channels_)
        if (ch->cable == this) ch->cable = nullptr;
  }
  hwsim::cancel_owner(this);
}

bool AsiPorts::BitOf(const Bit& b) const { return (regs_.Peek(layout_.control[b.control]) >> b.bit) & 1u; }

uint32_t AsiPorts::PacketSize(const Channel& ch) const { return BitOf(ch.length) ? 204 : 188; }

uint32_t AsiPorts::StatusLocked(uint32_t stored) {
  for (auto& ch : channels_) {
    bool fed;
    {
      std::lock_guard<std::mutex> g(ch->inbox_lock);
      fed = ch->fed_by_cable || !ch->file.empty();
    }
    if (fed && !no_signal_) stored = (stored & ~(0xFu << ch->status_shift)) | kLockedNibble << ch->status_shift;
  }
  return stored;
}

void AsiPorts::ControlWritten(uint32_t control, uint32_t before, uint32_t written) {
  auto rose = [&](const Bit& b) { return b.control == control && !((before >> b.bit) & 1u) && ((written >> b.bit) & 1u); };
  auto fell = [&](const Bit& b) { return b.control == control && ((before >> b.bit) & 1u) && !((written >> b.bit) & 1u); };
  bool any = false;
  for (auto& ch : channels_)
    any = any || rose(ch->enable) || fell(ch->enable) || rose(ch->capture_commit) || rose(ch->playback_commit);
  if (!any) return;
  AdvanceLocked();
  bool wake = false;
  for (auto& ch : channels_) {
    if (rose(ch->enable)) {
      ch->c = ch->r = regs_.Peek(ch->capture_read_reg);
      ch->enabled = true;
      std::lock_guard<std::mutex> g(ch->inbox_lock);
      ch->inbox.clear();
    }
    if (fell(ch->enable)) ch->enabled = false;
    if (rose(ch->capture_commit)) ch->r = regs_.Peek(ch->capture_read_reg);
    if (rose(ch->playback_commit)) {
      ch->setup_pending = false;
      ch->w = regs_.Peek(ch->playback_write_reg);
      if (ch->idle && ch->p != ch->w) {
        ch->idle = false;
        ch->next_start = std::max(ch->next_start, card_time_() * 27 / 10);
        wake = true;
      }
    }
  }
  if (wake) Wake();
}

void AsiPorts::ApplySetupLocked(Channel& ch) {
  if (!ch.setup_pending) return;
  ch.setup_pending = false;
  ch.p = ch.w = ch.playback_first;
}

void AsiPorts::AdvanceLocked() {
  const int64_t now = card_time_();
  std::vector<AsiPorts*> woken;
  for (auto& ch : channels_) PlayLocked(*ch, now * 27 / 10, &woken);
  for (auto& ch : channels_) {
    FeedFileLocked(*ch, now);
    std::deque<Packet> arrived;
    {
      std::lock_guard<std::mutex> g(ch->inbox_lock);
      arrived.swap(ch->inbox);
    }
    for (const Packet& packet : arrived)
      ReceiveLocked(*ch, packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()), packet.time);
  }
  for (AsiPorts* other : woken)
    if (other != this) other->Wake();
}

void AsiPorts::PlayLocked(Channel& ch, int64_t nowTicks, std::vector<AsiPorts*>* woken) {
  if (ring_stall_) return;
  const uint32_t size = PacketSize(ch);
  while (ch.p != ch.w) {
    uint8_t element[kElementBytes];
    memory_.Read(uint64_t(ch.p) * 4, element, kElementBytes);
    const uint32_t a = uint32_t(element[0]) << 8 | element[1];
    const uint32_t b = uint32_t(element[2]) << 8 | element[3];
    const int64_t end = ch.next_start + int64_t((size - 1) * a + b + size + 2);
    if (end > nowTicks) return;
    ch.next_start = end;
    const int64_t time = end * 10 / 27;
    const uint8_t* packet = element + kHeaderBytes;
    ch.log.bytes.insert(ch.log.bytes.end(), packet, packet + size);
    ch.log.times.push_back(time);
    ch.log.sizes.push_back(size);
    ch.log.packets++;
    {
      std::lock_guard<std::mutex> g(g_cables);
      if (ch.cable) {
        Channel& target = *ch.cable->channels_[ch.cable_channel];
        std::lock_guard<std::mutex> t(target.inbox_lock);
        target.inbox.push_back({time, std::vector<uint8_t>(packet, packet + size)});
        woken->push_back(ch.cable);
      }
    }
    ch.p += kElementWords;
    if (ch.p >= ch.playback_end) ch.p = ch.playback_first;
  }
  ch.idle = true;
}

void AsiPorts::FeedFileLocked(Channel& ch, int64_t now) {
  if (ch.file.empty() || ch.file_rate == 0) return;
  const uint64_t count = ch.file.size() / ch.file_packet;
  while (true) {
    if (!ch.file_loop && ch.file_next >= count) return;
    const int64_t time =
        ch.file_start + int64_t((unsigned __int128)(ch.file_next + 1) * ch.file_packet * 8 * 10000000 / ch.file_rate);
    if (time > now) return;
    const uint8_t* packet = ch.file.data() + (ch.file_next % count) * ch.file_packet;
    if (!no_signal_) ReceiveLocked(ch, packet, ch.file_packet, time);
    ch.file_next++;
  }
}

void AsiPorts::ReceiveLocked(Channel& ch, const uint8_t* packet, uint32_t size, int64_t time) {
  if (!ch.enabled || no_signal_) return;
  const uint32_t elements = (ch.capture_end - ch.capture_first) / kElementWords;
  uint32_t free;
  if (ch.c == ch.r) free = elements;
  else if (ch.c > ch.r) free = elements - (ch.c - ch.r) / kElementWords;
  else free = (ch.r - ch.c) / kElementWords;
  if (free < 2) {
    ch.dropped++;
    return;
  }
  uint8_t element[kElementBytes] = {};
  const uint32_t stamp = static_cast<uint32_t>(time);
  std::memcpy(element, &stamp, kStampBytes);
  std::memcpy(element + kStampBytes, packet, std::min(size, PacketSize(ch)));
  memory_.Write(uint64_t(ch.c) * 4, element, kElementBytes);
  ch.c += kElementWords;
  if (ch.c >= ch.capture_end) ch.c = ch.capture_first;
  ch.captured++;
}

bool AsiPorts::ActiveLocked() {
  for (auto& ch : channels_) {
    if (!ring_stall_ && ch->p != ch->w) return true;
    if (!ch->file.empty()) return true;
    std::lock_guard<std::mutex> g(ch->inbox_lock);
    if (!ch->inbox.empty()) return true;
  }
  return false;
}

void AsiPorts::Wake() {
  if (scheduled_.exchange(true)) return;
  hwsim::schedule_at(SystemTime() + kBatch, this, [this] { Tick(); });
}

void AsiPorts::Tick() {
  scheduled_ = false;
  bool active;
  {
    std::lock_guard<std::mutex> g(lock_);
    AdvanceLocked();
    active = ActiveLocked();
  }
  if (active) Wake();
}

void AsiPorts::Connect(AsiPorts& out, uint32_t from, AsiPorts& in, uint32_t to) {
  std::lock_guard<std::mutex> g(g_cables);
  if (from >= out.channels_.size() || to >= in.channels_.size()) return;
  out.channels_[from]->cable = &in;
  out.channels_[from]->cable_channel = to;
  std::lock_guard<std::mutex> t(in.channels_[to]->inbox_lock);
  in.channels_[to]->fed_by_cable = true;
}

void AsiPorts::SetFileSource(uint32_t channel, std::vector<uint8_t> stream, uint32_t packetSize, uint64_t bitRate,
                             bool loop) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (channel >= channels_.size() || packetSize == 0) return;
    Channel& ch = *channels_[channel];
    AdvanceLocked();
    std::lock_guard<std::mutex> i(ch.inbox_lock);
    ch.file = std::move(stream);
    ch.file.resize(ch.file.size() / packetSize * packetSize);
    ch.file_packet = packetSize;
    ch.file_rate = bitRate;
    ch.file_loop = loop;
    ch.file_start = card_time_();
    ch.file_next = 0;
  }
  Wake();
}

AsiPorts::OutputLog AsiPorts::Output(uint32_t channel) {
  std::lock_guard<std::mutex> g(lock_);
  AdvanceLocked();
  return channel < channels_.size() ? channels_[channel]->log : OutputLog{};
}

void AsiPorts::ClearOutput(uint32_t channel) {
  std::lock_guard<std::mutex> g(lock_);
  if (channel < channels_.size()) channels_[channel]->log = OutputLog{};
}

uint64_t AsiPorts::Dropped(uint32_t channel) {
  std::lock_guard<std::mutex> g(lock_);
  AdvanceLocked();
  return channel < channels_.size() ? channels_[channel]->dropped : 0;
}

uint64_t AsiPorts::Captured(uint32_t channel) {
  std::lock_guard<std::mutex> g(lock_);
  AdvanceLocked();
  return channel < channels_.size() ? channels_[channel]->captured : 0;
}

uint32_t AsiPorts::PlayPointer(uint32_t channel) {
  std::lock_guard<std::mutex> g(lock_);
  return channel < channels_.size() ? channels_[channel]->p : 0;
}

uint32_t AsiPorts::CapturePointer(uint32_t channel) {
  std::lock_guard<std::mutex> g(lock_);
  return channel < channels_.size() ? channels_[channel]->c : 0;
}

void AsiPorts::SetNoSignal(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  AdvanceLocked();
  no_signal_ = on;
}

void AsiPorts::SetRingStall(bool on) {
  {
    std::lock_guard<std::mutex> g(lock_);
    AdvanceLocked();
    ring_stall_ = on;
    // A stalled output starts again from now.
    if (!on)
      for (auto& ch : channels_) ch->next_start = std::max(ch->next_start, card_time_() * 27 / 10);
  }
  if (!on) Wake();
}

}  // namespace cardsim
