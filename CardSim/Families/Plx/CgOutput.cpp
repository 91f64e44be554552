#include "CardSim/Families/Plx/CgOutput.h"

#include <utility>

namespace cardsim {

CgOutput::CgOutput(RegisterFile& regs, CardMemory& memory, std::mutex& lock, std::function<int64_t()> cardTime)
    : regs_(regs), memory_(memory), lock_(lock), card_time_(std::move(cardTime)) {}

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

std::vector<CgOutput::Shown> CgOutput::Log() {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<Shown> log = log_;
  if (showing_) log.back().frame = FrameIn(log.back().buffer);
  return log;
}

void CgOutput::ClearLog() {
  std::lock_guard<std::mutex> g(lock_);
  log_.clear();
  showing_ = false;
}

}  // namespace cardsim
