#include "CardSim/Families/Plx/CgOutput.h"

#include <utility>

namespace cardsim {

CgOutput::CgOutput(RegisterFile& regs, CardMemory& memory, std::mutex& lock, std::function<int64_t()> cardTime,
                   int64_t framePeriod)
    : regs_(regs), memory_(memory), lock_(lock), card_time_(std::move(cardTime)), period_(framePeriod) {}

uint32_t CgOutput::FrameIn(uint32_t buffer) const {
  uint32_t word = 0;
  if (!memory_.Read(uint64_t(buffer) * kBufferBytes, &word, sizeof word)) return 0;
  return word;
}

void CgOutput::ControlWritten(uint32_t control, uint32_t before, uint32_t written) {
  if (control != 0 || (before >> kStrobeBit & 1u) || !(written >> kStrobeBit & 1u)) return;
  if (showing_) log_.back().frame = FrameIn(log_.back().buffer);
  log_.push_back({card_time_(), regs_.Peek(kLoadRegister), 0});
  showing_ = true;
}

std::vector<CgOutput::Shown> CgOutput::LoadsLocked() const {
  std::vector<Shown> log = log_;
  if (showing_) log.back().frame = FrameIn(log.back().buffer);
  return log;
}

std::vector<CgOutput::Shown> CgOutput::Loads() {
  std::lock_guard<std::mutex> g(lock_);
  return LoadsLocked();
}

std::vector<CgOutput::Shown> CgOutput::Frames() {
  std::lock_guard<std::mutex> g(lock_);
  const std::vector<Shown> loads = LoadsLocked();
  std::vector<Shown> frames;
  if (loads.empty() || period_ <= 0) return frames;
  const int64_t now = card_time_();
  size_t load = 0;
  // Each period's start shows the buffer of the last rise at or before it.
  for (int64_t t = (loads.front().card_time + period_ - 1) / period_ * period_; t <= now; t += period_) {
    while (load + 1 < loads.size() && loads[load + 1].card_time <= t) load++;
    frames.push_back({t, loads[load].buffer, loads[load].frame});
  }
  return frames;
}

void CgOutput::ClearLog() {
  std::lock_guard<std::mutex> g(lock_);
  log_.clear();
  showing_ = false;
}

}  // namespace cardsim
