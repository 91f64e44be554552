// A card's register file: 32-bit registers by byte offset, each with its behaviour. Registers
// not defined are plain storage. Values are kept in host order; the byte order of the door is the
// card's business (Card). Every access through read/write is logged for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace cardsim {

enum class RegisterKind {
  Storage,          // reads back what was written
  ReadOnly,         // writes are ignored (ids, version)
  WriteOneToClear,  // a written 1 clears that bit; the card sets bits with Set()
  SelfClearing,     // the bits of the register's mask read back as 0 once the write has acted
};

struct RegisterAccess {
  bool write;
  uint32_t offset;
  uint32_t value;  // host order
  int64_t time;    // system time of the access
};

class RegisterFile {
 public:
  // Called after a write has been stored: (offset, value before, value written).
  using WriteHook = std::function<void(uint32_t offset, uint32_t before, uint32_t written)>;
  // Gives the value a read returns from the stored one.
  using ReadHook = std::function<uint32_t(uint32_t offset, uint32_t stored)>;

  void Define(uint32_t offset, RegisterKind kind, uint32_t value = 0, uint32_t mask = 0);
  void OnWrite(uint32_t offset, WriteHook hook) { regs_[offset].on_write = std::move(hook); }
  void OnRead(uint32_t offset, ReadHook hook) { regs_[offset].on_read = std::move(hook); }

  // Accesses as the bus makes them: behaviour applied, logged.
  uint32_t Read(uint32_t offset, int64_t time);
  void Write(uint32_t offset, uint32_t value, int64_t time);

  // Model-side access: no behaviour, no log.
  uint32_t Peek(uint32_t offset) const;
  void Poke(uint32_t offset, uint32_t value) { regs_[offset].value = value; }
  // Sets bits of a write-one-to-clear (or any) register from the card's side.
  void Set(uint32_t offset, uint32_t bits) { regs_[offset].value |= bits; }

  // Logs an access the card handles itself (a read request of the write-back protocol).
  void Note(bool write, uint32_t offset, uint32_t value, int64_t time);

  const std::vector<RegisterAccess>& Log() const { return log_; }
  // Whether accesses are logged (on until turned off): a measurement of the driver's own cost
  // takes the probe off.
  void SetLogging(bool on) { logging_ = on; }
  void ClearLog() { log_.clear(); }
  // Writes and reads of one register in the log.
  size_t CountWrites(uint32_t offset) const;
  size_t CountReads(uint32_t offset) const;

 private:
  struct Register {
    RegisterKind kind = RegisterKind::Storage;
    uint32_t value = 0;
    uint32_t mask = 0;
    WriteHook on_write;
    ReadHook on_read;
  };
  std::map<uint32_t, Register> regs_;
  std::vector<RegisterAccess> log_;
  bool logging_ = true;
};

}  // namespace cardsim
