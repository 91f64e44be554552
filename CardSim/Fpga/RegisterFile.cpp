/*
 * Keeps registers in a map and applies each one's kind when the bus accesses it. A write is
 * logged, stored by kind, passed to the hook and then self-cleared, in that order. There is no
 * locking, so callers must serialize their accesses.
 */
#include "CardSim/Fpga/RegisterFile.h"

namespace cardsim {

namespace {
// Once the log holds this many entries further accesses are not recorded, and the counts stop
// rising until ClearLog.
constexpr size_t kMaxLog = 1 << 20;
}

void RegisterFile::Define(uint32_t offset, RegisterKind kind, uint32_t value, uint32_t mask) {
  // Hooks installed earlier stay in place.
  Register& r = regs_[offset];
  r.kind = kind;
  r.value = value;
  r.mask = mask;
}

uint32_t RegisterFile::Read(uint32_t offset, int64_t time) {
  auto it = regs_.find(offset);
  uint32_t v = 0;
  // The hook's result goes to the reader and the log but is not stored.
  if (it != regs_.end()) v = it->second.on_read ? it->second.on_read(offset, it->second.value) : it->second.value;
  if (logging_ && log_.size() < kMaxLog) log_.push_back({false, offset, v, time});
  return v;
}

void RegisterFile::Write(uint32_t offset, uint32_t value, int64_t time) {
  if (logging_ && log_.size() < kMaxLog) log_.push_back({true, offset, value, time});
  Register& r = regs_[offset];
  uint32_t before = r.value;
  switch (r.kind) {
    case RegisterKind::Storage:
    case RegisterKind::SelfClearing:
      r.value = value;
      break;
    case RegisterKind::ReadOnly:
      break;
    case RegisterKind::WriteOneToClear:
      // A stored 6 with 2 written leaves 4.
      r.value &= ~value;
      break;
  }
  // Called through a copy, since replacing on_write during the call would destroy the running
  // function.
  WriteHook hook = r.on_write;  // the hook may redefine the register
  if (hook) hook(offset, before, value);
  // Cleared after the hook, which can therefore still see the bits with Peek.
  if (r.kind == RegisterKind::SelfClearing) regs_[offset].value &= ~r.mask;
}

void RegisterFile::Note(bool write, uint32_t offset, uint32_t value, int64_t time) {
  if (logging_ && log_.size() < kMaxLog) log_.push_back({write, offset, value, time});
}

uint32_t RegisterFile::Peek(uint32_t offset) const {
  auto it = regs_.find(offset);
  return it == regs_.end() ? 0 : it->second.value;
}

size_t RegisterFile::CountWrites(uint32_t offset) const {
  size_t n = 0;
  for (const auto& a : log_) n += a.write && a.offset == offset;
  return n;
}

size_t RegisterFile::CountReads(uint32_t offset) const {
  size_t n = 0;
  for (const auto& a : log_) n += !a.write && a.offset == offset;
  return n;
}

}  // namespace cardsim
