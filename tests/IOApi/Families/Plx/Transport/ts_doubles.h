// Doubles of the transport-stream engine's tests, until the ASI card models exist:
// - CardMemory: the card's memory in 256-byte elements, filled on demand;
// - DmaDouble: the bridge device's DMA (host <-> card memory) with a log and fail, never-done and
//   partial switches;
// - TsBoardDouble: a CPlxBoardSupport whose transport-stream operations keep one capture and one
//   playback card ring in that memory, with a call log and fail switches. The card side of the
//   rings is driven by the test (Produce, Consume) or, for a running test, plays the playback ring
//   into the capture ring at a set rate on the kernel clock (Loop).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "IOApi/Families/Plx/CPlxBoardSupport.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "IOApi/Families/Plx/Transport/CAsiCaptureDmaPort.h"
#include "Runtime/runtime.h"

namespace tsdouble {

using Element = std::array<uint8_t, iosdk::kTsElementBytes>;

struct CardMemory {
  std::map<uint32_t, Element> elements;  // by byte address / 256
  // Taken by every operation of both doubles: the engine's threads call them at once.
  std::recursive_mutex lock;
  Element& at(uint32_t byteAddress) { return elements[byteAddress / iosdk::kTsElementBytes]; }
};

class DmaDouble : public iosdk::CPlxCardDevice {
 public:
  struct Transfer {
    uint32_t channel, address, length, direction;
  };
  explicit DmaDouble(CardMemory* memory) : memory_(memory) {}

  uint32_t LockDmaChannel(uint32_t channel) override {
    ++locks_;
    lock_channel_ = channel;
    return lock_fails_ ? 0 : 1;
  }
  uint32_t UnlockDmaChannel(uint32_t) override {
    ++unlocks_;
    return unlock_fails_ ? 0 : 1;
  }
  uint32_t DmaTransfer(uint32_t channel, void* buffer, uint32_t address, uint32_t length,
                       uint32_t direction) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    transfers_.push_back({channel, address, length, direction});
    if (fail_from_ != 0 && transfers_.size() >= fail_from_) return 0;
    auto* host = static_cast<uint8_t*>(buffer);
    for (uint32_t off = 0; off < length; off += iosdk::kTsElementBytes) {
      Element& e = memory_->at(address + off);
      if (direction == iosdk::kTsCardToHost)
        memcpy(host + off, e.data(), e.size());
      else
        memcpy(e.data(), host + off, e.size());
    }
    return 1;
  }
  uint32_t WaitDmaNotification(uint32_t) override {
    ++waits_;
    return never_done_ ? 0 : 1;
  }

  CardMemory* memory_;
  std::vector<Transfer> transfers_;
  // Counted by the capture and playback threads at once.
  std::atomic<int> locks_ = 0, unlocks_ = 0, waits_ = 0;
  std::atomic<uint32_t> lock_channel_ = 99;
  // Transfers from this one on (1 = the first) fail; 0: none.
  size_t fail_from_ = 0;
  bool never_done_ = false;
  bool lock_fails_ = false;
  bool unlock_fails_ = false;
};

class TsBoardDouble : public iosdk::CPlxBoardSupport {
 public:
  explicit TsBoardDouble(DmaDouble* device)
      : CPlxBoardSupport(0, device, nullptr, nullptr, nullptr, nullptr, nullptr), memory_(device->memory_) {}

  // ---- the card side
  // Writes `count` packets of `size` bytes as capture elements at the card's write pointer.
  void Produce(const uint8_t* packets, uint32_t count, uint32_t size) {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    for (uint32_t i = 0; i < count; ++i) {
      Element& e = memory_->at(capture_write_ * 4);
      e.fill(0);
      const uint32_t stamp = stamp_++;
      memcpy(e.data(), &stamp, 4);
      memcpy(e.data() + 4, packets + static_cast<size_t>(i) * size, size);
      capture_write_ = Next(capture_write_, capture_first_, capture_end_);
    }
  }
  // Takes `count` elements the card would play from its playback ring.
  std::vector<Element> Consume(uint32_t count) {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    std::vector<Element> out;
    for (uint32_t i = 0; i < count && playback_read_ != playback_write_; ++i) {
      out.push_back(memory_->at(playback_read_ * 4));
      playback_read_ = Next(playback_read_, playback_first_, playback_end_);
    }
    return out;
  }
  // Plays the playback ring into the capture ring at `rate` bits/s of `size`-byte packets from
  // now on the kernel clock; each query of either ring moves what is due.
  void Loop(uint32_t rate, uint32_t size) {
    loop_rate_ = rate;
    loop_size_ = size;
    loop_start_ = now_100ns();
    looped_ = 0;
  }
  uint32_t CaptureWaiting() const { return Used(capture_read_, capture_write_, capture_first_, capture_end_); }
  uint32_t PlaybackUsed() const { return Used(playback_read_, playback_write_, playback_first_, playback_end_); }

  // ---- the transport-stream operations
  uint32_t StartTsCapture(uint32_t ch) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    return Log("StartTsCapture", ch);
  }
  uint32_t StopTsCapture(uint32_t ch) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    return Log("StopTsCapture", ch);
  }
  uint32_t TsGetAsiPacketLength(uint32_t* mode, uint32_t ch) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    *mode = packet_mode_;
    return Log("TsGetAsiPacketLength", ch);
  }
  uint32_t SetTsPlaybackGap(uint8_t low, uint8_t high, uint32_t ch) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    gaps_.push_back({low, high});
    return Log("SetTsPlaybackGap", ch);
  }
  uint32_t IsTsPlaybackRingFull(uint32_t) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    return FreeOf(PlaybackUsed()) < 1 ? 1 : 0;
  }
  uint32_t IsTsPlaybackRingEmpty(uint32_t) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    return playback_read_ == playback_write_ ? 1 : 0;
  }
  uint32_t GetTsPlaybackFreeCount(uint32_t* n, uint32_t) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    LoopDue();
    *n = never_drains_ ? 0 : FreeOf(PlaybackUsed());
    return fails("GetTsPlaybackFreeCount") ? 0 : 1;
  }
  uint32_t GetTsPlaybackWritePointer(uint32_t* p, uint32_t ch) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    *p = playback_write_;
    return Log("GetTsPlaybackWritePointer", ch);
  }
  uint32_t SetTsPlaybackWritePointer(uint32_t p, uint32_t ch) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    if (fails("SetTsPlaybackWritePointer")) return Log("SetTsPlaybackWritePointer", ch, p);
    playback_write_ = p;
    return Log("SetTsPlaybackWritePointer", ch, p);
  }
  uint32_t CommitTsPlaybackWritePointer(uint32_t ch) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    return Log("CommitTsPlaybackWritePointer", ch);
  }
  uint32_t IsTsCaptureRingFull(uint32_t) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    return FreeOf(CaptureWaiting()) < 1 ? 1 : 0;
  }
  uint32_t IsTsCaptureRingEmpty(uint32_t) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    LoopDue();
    return capture_read_ == capture_write_ ? 1 : 0;
  }
  uint32_t GetTsCaptureFillCount(uint32_t* n, uint32_t) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    LoopDue();
    *n = CaptureWaiting();
    return 1;
  }
  uint32_t GetTsCaptureReadPointer(uint32_t* p, uint32_t ch) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    *p = capture_read_;
    return Log("GetTsCaptureReadPointer", ch);
  }
  uint32_t SetTsCaptureReadPointer(uint32_t p, uint32_t ch) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    if (fails("SetTsCaptureReadPointer")) return Log("SetTsCaptureReadPointer", ch, p);
    // The card restarts its writing there while the ring is empty.
    if (capture_read_ == capture_write_) capture_write_ = p;
    capture_read_ = p;
    return Log("SetTsCaptureReadPointer", ch, p);
  }
  uint32_t CommitTsCaptureReadPointer(uint32_t ch) override {
    std::lock_guard<std::recursive_mutex> guard(memory_->lock);
    return Log("CommitTsCaptureReadPointer", ch);
  }

  // Calls (name, channel, value) in order; the ring queries are not logged.
  struct Call {
    std::string name;
    uint32_t channel;
    uint32_t value;
  };
  size_t count(const std::string& name) const {
    size_t n = 0;
    for (auto& c : calls_) n += c.name == name ? 1 : 0;
    return n;
  }

  CardMemory* memory_;
  std::vector<Call> calls_;
  std::set<std::string> fail_;
  std::vector<std::pair<uint8_t, uint8_t>> gaps_;
  uint32_t packet_mode_ = 0;
  bool never_drains_ = false;
  uint32_t capture_first_ = iosdk::kTsCaptureRing1First, capture_end_ = iosdk::kTsCaptureRing1End;
  uint32_t capture_read_ = iosdk::kTsCaptureRing1First, capture_write_ = iosdk::kTsCaptureRing1First;
  uint32_t playback_first_ = iosdk::kTsPlaybackRing1First, playback_end_ = iosdk::kTsPlaybackRing1End;
  uint32_t playback_read_ = iosdk::kTsPlaybackRing1First, playback_write_ = iosdk::kTsPlaybackRing1First;

 private:
  bool fails(const std::string& name) const { return fail_.count(name) != 0; }
  uint32_t Log(const char* name, uint32_t ch, uint32_t value = 0) {
    calls_.push_back({name, ch, value});
    return fails(name) ? 0 : 1;
  }
  static uint32_t Next(uint32_t p, uint32_t first, uint32_t end) {
    p += iosdk::kTsElementWords;
    return p >= end ? first : p;
  }
  static uint32_t Used(uint32_t read, uint32_t write, uint32_t first, uint32_t end) {
    const uint32_t words = write >= read ? write - read : (end - first) - (read - write);
    return words / iosdk::kTsElementWords;
  }
  static uint32_t FreeOf(uint32_t used) { return iosdk::kTsCardRingElements - used - 1; }
  void LoopDue() {
    if (loop_rate_ == 0) return;
    const uint64_t due = static_cast<uint64_t>(now_100ns() - loop_start_) * loop_rate_ / 8 / loop_size_ / 10000000;
    while (looped_ < due && playback_read_ != playback_write_ &&
           FreeOf(CaptureWaiting()) > 0) {
      Element e = memory_->at(playback_read_ * 4);
      playback_read_ = Next(playback_read_, playback_first_, playback_end_);
      Produce(e.data() + 4, 1, loop_size_);
      ++looped_;
    }
    if (looped_ < due && playback_read_ == playback_write_) looped_ = due;  // an empty ring plays nothing
  }

  uint32_t stamp_ = 0;
  uint32_t loop_rate_ = 0, loop_size_ = 188;
  int64_t loop_start_ = 0;
  uint64_t looped_ = 0;
};

}  // namespace tsdouble
