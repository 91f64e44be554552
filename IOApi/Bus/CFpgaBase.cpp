// CFpgaBase: construction and the register primitives.
#include "IOApi/Bus/CFpgaBase.h"

#include "Runtime/runtime.h"

namespace iosdk {

namespace {

// Marks a read-modify-write or pair access as held under the card's FPGA mutex. Inside the driver
// the lock substitute never blocks: the serialisation is the card access layer's API mutex.
class FpgaMutexHold {
 public:
  // Held until the enclosing scope ends: the methods declare it as a named local ahead of their
  // first register access, so read, change and write fall inside one hold.
  explicit FpgaMutexHold(CMutex* mutex) : m_lock(mutex) { m_lock.Lock(); }

 private:
  CSingleLock m_lock;
};

// A shift by 32 is undefined on a 32-bit value, so full width is answered separately; width 3
// gives 0x7 and width 0 an empty mask.
uint32_t field_mask(uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u; }

}  // namespace

CFpgaBase::CFpgaBase(CCardDeviceBase* device, CCardLockSet* lockSet)
    : m_lock_set(lockSet), m_fpga_mutex(lockSet ? lockSet->FpgaMutex : nullptr), m_device(device) {
  // The device takes its card number from the lock set, so both must be present; otherwise its
  // index stays as it was.
  if (m_device && m_lock_set) m_device->m_uiCardIndex = m_lock_set->m_uiCardNum;
}

CFpgaBase::~CFpgaBase() {}

void CFpgaBase::poll_pause() { Sleep(0); }

// Answers 1 on each path, so the result cannot tell a live read from a substitute. With neither
// window nor device the value is left untouched, which is why callers seed it first.
uint32_t CFpgaBase::ReadRegister(uint32_t reg, uint32_t* value) {
  if (m_uiNoHardware) {
    *value = 0;
    return 1;
  }
  if (card_gone()) {
    *value = 0xFFFFFFFF;
    return 1;
  }
  // reg is a byte offset and the window is indexed in 32-bit words: 0x60 becomes element 24.
  if (m_register_base) {
    *value = READ_REGISTER_ULONG(m_register_base + reg / 4);
    return 1;
  }
  if (m_device) m_device->ReadBarRegister(3, reg, value);
  return 1;
}

uint32_t CFpgaBase::WriteRegister(uint32_t reg, uint32_t* value) {
  if (m_uiNoHardware) return 1;
  if (card_gone()) return 1;
  if (m_register_base) {
    WRITE_REGISTER_ULONG(m_register_base + reg / 4, *value);
    return 1;
  }
  if (m_device) m_device->WriteBarRegister(3, reg, *value);
  return 1;
}

uint32_t CFpgaBase::ReadRegister64(uint32_t lowReg, uint32_t highReg, uint64_t* value) {
  FpgaMutexHold hold(m_fpga_mutex);
  uint32_t low = static_cast<uint32_t>(*value);
  uint32_t high = static_cast<uint32_t>(*value >> 32);
  ReadRegister(lowReg, &low);
  ReadRegister(highReg, &high);
  *value = static_cast<uint64_t>(high) << 32 | low;
  return 1;
}

// Catches a carry between the halves: while the pair goes from 0x0_FFFFFFFF to 0x1_00000000, the
// first pass may join the old low with the new high as 0x1_FFFFFFFF; the second pass reads
// 0x1_00000000, so the pair is taken again.
uint32_t CFpgaBase::ReadRegister64Stable(uint32_t lowReg, uint32_t highReg, uint64_t* value) {
  FpgaMutexHold hold(m_fpga_mutex);
  uint64_t first = 0;
  uint64_t second = 0;
  for (uint32_t attempt = 0; attempt < kStableReadAttempts; attempt++) {
    if (attempt > 0) poll_pause();
    uint32_t low = 0;
    uint32_t high = 0;
    ReadRegister(lowReg, &low);
    ReadRegister(highReg, &high);
    first = static_cast<uint64_t>(high) << 32 | low;
    low = 0;
    high = 0;
    ReadRegister(lowReg, &low);
    ReadRegister(highReg, &high);
    second = static_cast<uint64_t>(high) << 32 | low;
    if (first == second) {
      *value = second;
      return 1;
    }
  }
  *value = second;
  return 0;
}

uint32_t CFpgaBase::WriteRegister64(uint32_t lowReg, uint32_t highReg, uint64_t value) {
  FpgaMutexHold hold(m_fpga_mutex);
  uint32_t low = static_cast<uint32_t>(value);
  uint32_t high = static_cast<uint32_t>(value >> 32);
  WriteRegister(lowReg, &low);
  WriteRegister(highReg, &high);
  return 1;
}

// With word 0xFF, value 5, shift 4 and width 3, the mask becomes 0x70 and the value 0x50, so 0xDF
// is written.
uint32_t CFpgaBase::WriteRegisterField(uint32_t reg, uint32_t value, uint32_t shift, uint32_t width) {
  FpgaMutexHold hold(m_fpga_mutex);
  uint32_t word = 0;
  ReadRegister(reg, &word);
  shift &= 31;
  uint32_t mask = field_mask(width);
  // Trimmed before the shift, so surplus high bits cannot spill into neighbouring fields.
  value &= mask;
  mask <<= shift;
  value <<= shift;
  word = (word & ~mask) | value;
  WriteRegister(reg, &word);
  return 1;
}

uint32_t CFpgaBase::SetRegisterBit(uint32_t reg, uint32_t bit, uint32_t value) {
  FpgaMutexHold hold(m_fpga_mutex);
  uint32_t word = 0;
  ReadRegister(reg, &word);
  if (value == 0) {
    word &= ~(1u << (bit & 31));
  } else if (value == 1) {
    word |= 1u << (bit & 31);
  } else {
    // Any value but 0 or 1 is refused before the write, leaving the register as it was.
    return 0;
  }
  WriteRegister(reg, &word);
  return 1;
}

uint32_t CFpgaBase::GetRegisterBit(uint32_t reg, uint32_t bit, uint32_t* value) {
  uint32_t word = 0;
  ReadRegister(reg, &word);
  *value = (word >> (bit & 31)) & 1u;
  return 1;
}

uint32_t CFpgaBase::OrRegister(uint32_t reg, uint32_t bits) {
  FpgaMutexHold hold(m_fpga_mutex);
  uint32_t word = 0;
  ReadRegister(reg, &word);
  word |= bits;
  WriteRegister(reg, &word);
  return 1;
}

// The first look is not counted, so up to maxReads + 1 reads are made and a maxReads of 0 means a
// single look.
uint32_t CFpgaBase::WaitRegisterBit(uint32_t reg, uint32_t bit, uint32_t expected, uint32_t maxReads) {
  uint32_t word = 0;
  ReadRegister(reg, &word);
  auto value = [&] { return (word >> (bit & 31)) & 1u; };
  for (uint32_t reads = 0; value() != expected && reads < maxReads && !card_gone(); reads++) {
    poll_pause();
    ReadRegister(reg, &word);
  }
  // A register reading all ones: the FPGA answers nothing, though the card may still answer on the
  // bus. Once it has answered nothing for the wedge bound it is let go: no later access reaches it
  // and no wait on it goes on.
  if (m_device && !card_gone()) m_device->note_register_word(word);
  return value() == expected ? 1 : 0;
}

}  // namespace iosdk
