// The request block of the SDK's device-I/O control requests: 136 bytes, zeroed before each
// request. Its first 24 bytes are the side control device's packet (command, error, address,
// value, count, target, each a little-endian 32-bit word).
#pragma once

#include <cstdint>
#include <cstring>

namespace iosdk {

// Control codes: every request of the side device, and the device probe.
constexpr uint32_t kIoctlSideDevice = 0x222004;
constexpr uint32_t kIoctlProbe = 0x222008;

// Commands of the side device.
enum DeviceIoCommand : uint32_t {
  kCmdWriteRegister = 1,
  kCmdReadRegister = 2,
  kCmdNotifyEventDmaRead = 3,
  kCmdNotifyEventDmaWrite = 4,
  kCmdDmaRead = 5,
  kCmdDmaReadRelease = 6,
  kCmdDmaWrite = 7,
  kCmdDmaWriteCopy = 8,
  kCmdGetVersion = 9,
  kCmdDmaWriteDone = 10,
  kCmdDmaReadDone = 11,
  kCmdQueryChannelBuffers = 12,
  kCmdChannelFromCard = 13,
  kCmdChannelToCard = 14,
  kCmdDmaReadFlag = 256,
  kCmdDmaWriteFlag = 257,
  kCmdInterruptEvent = 0x1010,
};

struct DeviceIoBlock {
  static constexpr uint32_t kSize = 136;
  uint8_t bytes[kSize];

  DeviceIoBlock() { std::memset(bytes, 0, sizeof bytes); }
  uint32_t get32(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  void put32(uint32_t at, uint32_t v) { std::memcpy(bytes + at, &v, sizeof v); }
  uint64_t get64(uint32_t at) const {
    uint64_t v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  void put64(uint32_t at, uint64_t v) { std::memcpy(bytes + at, &v, sizeof v); }

  uint32_t command() const { return get32(0); }
  uint32_t error() const { return get32(4); }
  uint32_t address() const { return get32(8); }
  uint32_t value() const { return get32(12); }
};
static_assert(sizeof(DeviceIoBlock) == DeviceIoBlock::kSize);

}  // namespace iosdk
