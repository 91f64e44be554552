// The bridge-chip calls through which the JTAG and EPCS programmers reach the lines of a bridge card:
// the card's bridge device implements them. Results are 1 for success and 0 for failure.
#pragma once

#include <cstdint>

namespace iosdk {

class CPlxJtagBridge {
 public:
  virtual uint32_t FindCard(uint32_t index) = 0;
  virtual uint32_t OpenCard() = 0;
  virtual uint32_t CloseCard() = 0;
  // Maps a BAR and stores its address.
  virtual uint32_t MapBar(uint32_t bar, uint64_t* address) = 0;
  virtual uint32_t UnmapBar(uint64_t* address) = 0;
  // Sets (level 1) or clears (level 0) one bit of a bridge register.
  virtual uint32_t SetBridgeRegisterBit(uint32_t offset, uint32_t bit, uint32_t level) = 0;
  // The bridge's user output (bit 16 of bridge register 0x6C).
  virtual uint32_t SetUserOutput(uint32_t line, uint32_t level) = 0;
  // The bridge's user input (bit 17 of bridge register 0x6C), stored as 0 or 1.
  virtual uint32_t ReadUserInput(uint32_t line, uint32_t* level) = 0;
  // Bridge cards present.
  virtual uint32_t GetDeviceCount(uint32_t* count) = 0;
  virtual uint32_t ResetCard() = 0;
  // The index of the card the next OpenCard opens.
  virtual void SetOpenIndex(uint32_t index) = 0;

 protected:
  ~CPlxJtagBridge() {}
};

}  // namespace iosdk
