// The register sequences of the FPGAs' SPI flash engine, shared by the Xilinx cards' access (fixed
// registers through the device I/O) and the A7 cards' access (registers from the FPGA map). The
// port supplies three register calls:
//   uint32_t Write(uint32_t reg, uint32_t value);
//   uint32_t Read(uint32_t reg, uint32_t* value);
//   uint32_t SetBit(uint32_t reg, uint32_t bit, uint32_t level);
// Data words travel swapped so that the flash holds the image in byte order.
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/runtime.h"
#include "IOApi/Core/IoApiTypes.h"
#include "IOApi/Core/KernelShims.h"
#include "Platform/Kernel/ntddk.h"

namespace iosdk {

struct SpiFlashRegisters {
  uint32_t control;
  uint32_t command;  // address and command word; also the data word of a write
  uint32_t status;   // bit 31 write done, bit 28 read data valid
  uint32_t data;     // word read; bit 0 busy while erasing
};

// Control bits of the engine.
enum SpiFlashControlBit : uint32_t {
  kSpiBusyRequest = 17,
  kSpiWriteData = 18,
  kSpiEraseAddress = 23,
  kSpiReadArm = 24,
  kSpiWriteAddress = 25,
  kSpiReadAddress = 26,
  kSpiWriteArm = 27,
  kSpiEraseSector = 28,
  kSpiEraseBulk = 29,
  kSpiReadData = 30,
  kSpiWriteDone = 31,
};

constexpr uint32_t kSpiSectorSize = 0x10000;
constexpr uint32_t kSpiPageSize = 256;
constexpr uint32_t kSpiWordTries = 11;
constexpr uint32_t kSpiEraseTries = 5;
constexpr int32_t kSpiSectorPolls = 100;  // counter start: 101 polls
constexpr int32_t kSpiBulkPolls = 10000;  // counter start: 10,001 polls
constexpr uint32_t kSpiAddressLimit = 0x1000000;  // 24-bit flash addresses

// Writes one word through `flash` (anything with WriteWord), up to kSpiWordTries times until a
// write succeeds.
template <typename Flash>
bool SpiWriteWordRetried(Flash& flash, uint32_t address, uint32_t value) {
  for (uint32_t attempt = 0; attempt < kSpiWordTries; attempt++)
    if (flash.WriteWord(address, value)) return true;
  return false;
}

// Erases every sector the range of `length` bytes from `first` touches, from the one holding its
// first byte, through `flash` (anything with EraseSector); false at the first that fails.
template <typename Flash>
bool SpiEraseSectorsCovering(Flash& flash, uint64_t first, uint32_t length) {
  for (uint64_t sector = first - first % kSpiSectorSize; sector < first + length; sector += kSpiSectorSize)
    if (!flash.EraseSector(static_cast<uint32_t>(sector))) return false;
  return true;
}

// Refuses what would erase or write outside the intended region: an empty image (the erase would
// run with nothing to write), more than the one sector at the second region, and an image below
// the second region that reaches into it or one that starts past it (the flash wraps its address
// at the part's end, so such a range would overwrite the image region itself).
inline bool SpiProgramRangeValid(uint32_t length, uint32_t offset, uint32_t secondRegion) {
  if (!length) return false;
  if (offset == secondRegion) return length <= kSpiSectorSize;
  return offset < secondRegion && length <= secondRegion - offset;
}

// Waits units x 10 us on the performance counter, stalling between its reads so that the
// time passes on the kernel clock rather than in a tight loop.
inline void SpiFlashDelay(uint32_t units) {
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  uint32_t stall = units * 10;
  for (;;) {
    QueryPerformanceCounter(&now);
    if (static_cast<uint64_t>(now.QuadPart - start.QuadPart) * 100000ull >
        static_cast<uint64_t>(units) * static_cast<uint64_t>(frequency.QuadPart))
      return;
    KeStallExecutionProcessor(stall);
    stall = 1;
  }
}

// Splits `length` bytes from `address` into chunks that never cross a 256-byte page: the first
// up to the page end, then whole pages, then the rest. `write(offset, address, chunk)` gets the
// chunk's offset into the data; the first false stops the walk and is the result.
template <typename Write>
bool ForEachPageChunk(uint32_t address, uint32_t length, Write write) {
  uint32_t chunk = kSpiPageSize - address % kSpiPageSize;
  if (chunk > length) chunk = length;
  uint32_t offset = 0;
  for (;;) {
    if (!write(offset, address, chunk)) return false;
    if (chunk == length) return true;
    offset += chunk;
    address += chunk;
    length -= chunk;
    chunk = length < kSpiPageSize ? length : kSpiPageSize;
  }
}

template <typename Port>
class SpiFlashSequences {
 public:
  SpiFlashSequences(Port port, const SpiFlashRegisters& regs) : m_port(port), m_regs(regs) {}

  uint32_t Pulse(uint32_t bit) {
    return m_port.SetBit(m_regs.control, bit, 0) && m_port.SetBit(m_regs.control, bit, 1) &&
                   m_port.SetBit(m_regs.control, bit, 0)
               ? 1
               : 0;
  }
  uint32_t Raise(uint32_t bit) {
    return m_port.SetBit(m_regs.control, bit, 0) && m_port.SetBit(m_regs.control, bit, 1) ? 1 : 0;
  }
  uint32_t Drop(uint32_t bit) { return m_port.SetBit(m_regs.control, bit, 0); }

  bool WriteWord(uint32_t address, uint32_t value) {
    m_port.Write(m_regs.command, (address << 8) | 0x20);
    Pulse(kSpiWriteAddress);
    Pulse(kSpiWriteArm);
    SpiFlashDelay(10);
    m_port.Write(m_regs.command, SwapBytes32(value));
    SpiFlashDelay(10);
    Pulse(kSpiWriteData);
    SpiFlashDelay(10);
    Raise(kSpiWriteDone);
    SpiFlashDelay(10);
    uint32_t status = 0;
    uint32_t read = m_port.Read(m_regs.status, &status);
    Drop(kSpiWriteDone);
    return read && (status >> 31) != 0;
  }

  bool ReadWord(uint32_t address, uint32_t* value) {
    m_port.Write(m_regs.command, (address << 8) | 0x20);
    SpiFlashDelay(10);
    Pulse(kSpiReadAddress);
    Pulse(kSpiReadArm);
    SpiFlashDelay(10);
    Raise(kSpiReadData);
    SpiFlashDelay(10);
    bool got = false;
    for (int poll = 0; poll < 2; poll++) {
      uint32_t status = 0;
      if (m_port.Read(m_regs.status, &status) && (status & (1u << 28))) {
        uint32_t word = 0;
        if (m_port.Read(m_regs.data, &word)) {
          *value = SwapBytes32(word);
          got = true;
        }
        break;
      }
      SpiFlashDelay(10);
    }
    Drop(kSpiReadData);
    return got;
  }

  // Polls the busy bit (a pulse of 17, then bit 0 of the data register) 10 ms apart.
  bool WaitErased(int32_t counter) {
    while (counter >= 0) {
      Pulse(kSpiBusyRequest);
      uint32_t data = 1;
      if (m_port.Read(m_regs.data, &data) && !(data & 1)) return true;
      Sleep(10);
      counter--;
    }
    return false;
  }

  bool EraseSector(uint32_t address, bool busyPulseFirst) {
    if (busyPulseFirst) Pulse(kSpiBusyRequest);
    m_port.Write(m_regs.command, address << 8);
    Pulse(kSpiEraseAddress);
    Sleep(100);
    Pulse(kSpiEraseSector);
    Sleep(100);
    return WaitErased(kSpiSectorPolls);
  }

  bool BulkErase() {
    Pulse(kSpiEraseBulk);
    Sleep(100);
    return WaitErased(kSpiBulkPolls);
  }

  bool EraseSectorSlow(uint32_t address) {
    m_port.Write(m_regs.command, address << 8);
    Pulse(kSpiEraseAddress);
    Sleep(30);
    Pulse(kSpiEraseSector);
    Sleep(30);
    Pulse(kSpiBusyRequest);
    for (int32_t counter = 10; counter >= 0; counter--) {
      Sleep(500);
      Sleep(30);
      uint32_t data = 1;
      if (m_port.Read(m_regs.data, &data) && !(data & 1)) return true;
      Sleep(10);
    }
    return false;
  }

  bool WriteWordRetried(uint32_t address, uint32_t value) { return SpiWriteWordRetried(*this, address, value); }

  bool WriteBlock(const uint32_t* data, uint32_t address, uint32_t length) {
    for (uint32_t i = 0; i < length / 4; i++)
      if (!WriteWordRetried(address + 4 * i, data[i])) return false;
    return true;
  }

  // Whole words only; true when every word was read (a failed word keeps its value).
  bool ReadBlock(uint32_t* data, uint32_t address, uint32_t length) {
    bool all = true;
    for (uint32_t i = 0; i < length / 4; i++)
      if (!ReadWord(address + 4 * i, &data[i])) all = false;
    return all;
  }

  bool WritePages(const uint32_t* data, uint32_t address, uint32_t length) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    return ForEachPageChunk(address, length, [&](uint32_t offset, uint32_t at, uint32_t chunk) {
      return WriteBlock(reinterpret_cast<const uint32_t*>(bytes + offset), at, chunk);
    });
  }

  // Read-modify-write of every 64 KB sector the range touches. A sector whose read fails is left
  // as it was: erasing it would lose the words that could not be read.
  bool WriteBytes(const uint8_t* bytes, uint32_t address, uint32_t length, bool busyPulseFirst) {
    if (!length) return true;
    if (address >= kSpiAddressLimit || length > kSpiAddressLimit - address) return false;
    uint32_t* buffer = static_cast<uint32_t*>(sdk_pool_alloc(kSpiSectorSize));
    if (!buffer) return false;
    bool ok = true;
    while (ok && length) {
      uint32_t sector = address & ~(kSpiSectorSize - 1);
      uint32_t offset = address - sector;
      uint32_t chunk = kSpiSectorSize - offset;
      if (chunk > length) chunk = length;
      if (!ReadBlock(buffer, sector, kSpiSectorSize)) {
        ok = false;
        break;
      }
      memcpy(reinterpret_cast<uint8_t*>(buffer) + offset, bytes, chunk);
      bool erased = false;
      for (uint32_t attempt = 0; attempt < kSpiEraseTries && !erased; attempt++) {
        erased = EraseSector(sector, busyPulseFirst);
        Sleep(1);
      }
      if (!erased) {
        OutputDebugStringW(u"##########erase error!!! ########## ");
        ok = false;
        break;
      }
      Sleep(100);
      if (!WritePages(buffer, sector, kSpiSectorSize)) ok = false;
      bytes += chunk;
      address += chunk;
      length -= chunk;
    }
    pool_free(buffer);
    return ok;
  }

 private:
  Port m_port;
  SpiFlashRegisters m_regs;
};

}  // namespace iosdk
