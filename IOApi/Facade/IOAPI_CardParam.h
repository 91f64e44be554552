// The card SDK's generic command block: one card-parameter command (100 to 125) with its
// parameters, results returned in place. CIoAPI::DispatchCardParam executes it.
//
// Commands 105 and 106 (settings bytes) and 108 carry a buffer address in W2-W3: a sender puts
// only a buffer of its own there, never one a client handed in, and the length in W4 is its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace iosdk {

enum IoCardParamCmd : uint32_t {
  IOAPI_CMD_SET_MODE_REGISTER = 100,
  IOAPI_CMD_GET_MODE_REGISTER = 101,
  IOAPI_CMD_GET_SYNC_LOCK = 102,
  IOAPI_CMD_READ_SENSOR = 103,
  IOAPI_CMD_REFRESH_SETTINGS = 104,
  IOAPI_CMD_WRITE_SETTINGS = 105,
  IOAPI_CMD_READ_SETTINGS = 106,
  IOAPI_CMD_RESET_CHANNEL_SETTINGS = 107,
  IOAPI_CMD_EXECUTE = 108,
  IOAPI_CMD_SET_CHANNEL_ENABLE = 109,
  IOAPI_CMD_PIN_PREFERENCE = 110,
  IOAPI_CMD_GET_PCIE_LINK = 111,
  IOAPI_CMD_SET_OUTPUT_SYNC_TYPE = 112,
  IOAPI_CMD_GET_OUTPUT_SYNC_TYPE = 113,
  IOAPI_CMD_SET_CONTROL_BIT31 = 114,
  IOAPI_CMD_SET_DMA_ENABLE = 115,
  IOAPI_CMD_GET_WINDOW = 116,
  IOAPI_CMD_SET_WINDOW = 117,
  IOAPI_CMD_GET_COLOR_SPACE_SUPPORT = 118,
  IOAPI_CMD_SET_COLOR_GAMUT = 119,
  IOAPI_CMD_GET_COLOR_GAMUT = 120,
  IOAPI_CMD_ADJUST_WINDOW = 121,
  IOAPI_CMD_GET_PLL_DIVIDER = 122,
  IOAPI_CMD_SET_EQ = 123,
  IOAPI_CMD_GET_EQ = 124,
  IOAPI_CMD_SET_CHANNEL_WORD = 125,
};

struct IOAPI_CardParamHeader {
  uint32_t ulSize;  // bytes the sender filled: at least 16, 272 for every command past the header
  uint32_t ulCmd;   // IoCardParamCmd
  uint8_t reserved[8];
};

struct IOAPI_CardParam {
  static constexpr uint32_t kHeaderSize = 16;
  static constexpr uint32_t kWords = 64;

  // An empty block: the header as a 16-byte block first, then the full size with W0 to W2 zero.
  // W3 to W63 keep what the storage held; a command reads only the words it names.
  IOAPI_CardParam() {
    Header.ulSize = kHeaderSize;
    Header.ulCmd = 0;
    for (uint8_t& b : Header.reserved) b = 0;
    Header.ulSize = sizeof(IOAPI_CardParam);
    W[0] = 0;
    W[1] = 0;
    W[2] = 0;
  }

  // The 64-bit buffer address of W2 (low word) and W3.
  void* Buffer() const {
    return reinterpret_cast<void*>(
        static_cast<uintptr_t>(static_cast<uint64_t>(W[2]) | (static_cast<uint64_t>(W[3]) << 32)));
  }
  void SetBuffer(const void* buffer) {
    const uint64_t address = reinterpret_cast<uintptr_t>(buffer);
    W[2] = static_cast<uint32_t>(address);
    W[3] = static_cast<uint32_t>(address >> 32);
  }

  IOAPI_CardParamHeader Header;
  union {
    uint32_t W[kWords];  // the parameter area as words W0 to W63
    struct {
      uint32_t ulChannel;  // W0: channel, settings address, first record word or a result
      uint32_t ulParam;    // W1
      uint32_t ulValue;    // W2
      uint32_t ulValue2;   // W3
      uint32_t ulLength;   // W4: byte count of 105 and 106
    };
  };
};
static_assert(sizeof(IOAPI_CardParam) == 272);
static_assert(offsetof(IOAPI_CardParam, Header) == 0);
static_assert(offsetof(IOAPI_CardParamHeader, ulCmd) == 4);
static_assert(offsetof(IOAPI_CardParam, W) == 16);
static_assert(offsetof(IOAPI_CardParam, ulChannel) == 16);
static_assert(offsetof(IOAPI_CardParam, ulParam) == 20);
static_assert(offsetof(IOAPI_CardParam, ulValue) == 24);
static_assert(offsetof(IOAPI_CardParam, ulValue2) == 28);
static_assert(offsetof(IOAPI_CardParam, ulLength) == 32);

}  // namespace iosdk
