// Double of the bridge card device's calls that the firmware programmers make. Functional mode maps BAR 2 as a register window
// of the line decoder and reads TDO from its bridge register 0x6C; every call is logged and any
// call can be made to fail. Inert mode answers every call with 1, maps no address and stores no
// user input, as the bridge API does inside the driver.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "CardSim/Jtag/JtagLineDecoder.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "Platform/Kernel/hw_sim.h"
#include "Platform/Kernel/ntddk.h"

class PlxBridgeDouble : public iosdk::CPlxCardDevice {
 public:
  explicit PlxBridgeDouble(cardsim::JtagLineDecoder* decoder, bool inert = false)
      : decoder_(decoder), inert_(inert) {}
  ~PlxBridgeDouble() { unmap(); }

  uint32_t FindCard(uint32_t index) override { return call("FindCard(" + std::to_string(index) + ")"); }
  uint32_t OpenCard() override { return call("OpenCard"); }
  uint32_t CloseCard() override { return call("CloseCard"); }
  uint32_t MapBar(uint32_t bar, uint64_t* address) override {
    uint32_t r = call("MapBar(" + std::to_string(bar) + ")");
    if (inert_ || !r || bar != 2) return r;
    if (!window_) map();
    *address = reinterpret_cast<uintptr_t>(window_);
    return r;
  }
  uint32_t UnmapBar(uint64_t* address) override {
    uint32_t r = call("UnmapBar");
    if (!inert_ && r && address && *address == reinterpret_cast<uintptr_t>(window_)) {
      unmap();
      *address = 0;
    }
    return r;
  }
  uint32_t SetBridgeRegisterBit(uint32_t offset, uint32_t bit, uint32_t level) override {
    return call("SetBridgeRegisterBit(" + hex(offset) + "," + std::to_string(bit) + "," + std::to_string(level) + ")");
  }
  uint32_t SetUserOutput(uint32_t /*line*/, uint32_t level) override {
    return call("SetUserOutput(" + std::to_string(level) + ")");
  }
  uint32_t ReadUserInput(uint32_t /*line*/, uint32_t* level) override {
    reads_++;
    if (inert_) return 1;
    if (failing_.count("ReadUserInput")) return 0;
    *level = (decoder_->bridge_register(cardsim::JtagLineDecoder::kUserRegister) >> cardsim::JtagLineDecoder::kTdoBit) & 1;
    return 1;
  }

  uint32_t GetDeviceCount(uint32_t* count) override {
    uint32_t r = call("GetDeviceCount");
    if (!inert_ && r && count) *count = device_count_;
    return r;
  }
  uint32_t ResetCard() override { return call("ResetCard"); }
  uint32_t open_index() const { return m_uiCardIndex; }
  void set_device_count(uint32_t count) { device_count_ = count; }

  // Calls other than ReadUserInput, in order.
  const std::vector<std::string>& calls() const { return calls_; }
  int reads() const { return reads_; }
  void fail(const std::string& callName) { failing_.insert(callName); }
  bool mapped() const { return window_ != nullptr; }

 private:
  static std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%X", v);
    return b;
  }
  uint32_t call(const std::string& what) {
    calls_.push_back(what);
    if (inert_) return 1;
    std::string name = what.substr(0, what.find('('));
    return failing_.count(name) ? 0 : 1;
  }

  cardsim::JtagLineDecoder* decoder_;
  bool inert_;
  // BAR 2 of the simulated bridge card: a physical range claimed for the decoder, mapped as the
  // bridge API would map it.
  static constexpr uint64_t kBar2Physical = 0xF0000000ull;
  void map() {
    decoder_->set_base(kBar2Physical);
    hwsim::claim_mmio(kBar2Physical, cardsim::JtagLineDecoder::kWindowBytes, decoder_);
    PHYSICAL_ADDRESS physical;
    physical.QuadPart = static_cast<LONGLONG>(kBar2Physical);
    window_ = MmMapIoSpace(physical, cardsim::JtagLineDecoder::kWindowBytes, MmNonCached);
  }
  void unmap() {
    if (!window_) return;
    MmUnmapIoSpace(window_, cardsim::JtagLineDecoder::kWindowBytes);
    hwsim::release_mmio(decoder_);
    window_ = nullptr;
  }
  void* window_ = nullptr;
  std::vector<std::string> calls_;
  std::set<std::string> failing_;
  int reads_ = 0;
  uint32_t device_count_ = 1;
};
