// Double of the bridge card device's JTAG calls. Functional mode maps BAR 2 as a register window
// of the line decoder and reads TDO from its bridge register 0x6C; every call is logged and any
// call can be made to fail. Inert mode answers every call with 1, maps no address and stores no
// user input, as the bridge API does inside the driver.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "CardSim/Jtag/JtagLineDecoder.h"
#include "IOApi/Firmware/Jtag/CPlxJtagBridge.h"
#include "Platform/Kernel/kernel_sim.h"

class PlxBridgeDouble : public iosdk::CPlxJtagBridge {
 public:
  explicit PlxBridgeDouble(cardsim::JtagLineDecoder* decoder, bool inert = false)
      : m_decoder(decoder), m_inert(inert) {}
  ~PlxBridgeDouble() { kernelsim::unmap_mmio_window(m_window); }

  uint32_t FindCard(uint32_t index) override { return call("FindCard(" + std::to_string(index) + ")"); }
  uint32_t OpenCard() override { return call("OpenCard"); }
  uint32_t CloseCard() override { return call("CloseCard"); }
  uint32_t MapBar(uint32_t bar, uint64_t* address) override {
    uint32_t r = call("MapBar(" + std::to_string(bar) + ")");
    if (m_inert || !r || bar != 2) return r;
    if (!m_window) m_window = kernelsim::map_mmio_window(m_decoder, cardsim::JtagLineDecoder::kWindowBytes);
    *address = reinterpret_cast<uintptr_t>(m_window);
    return r;
  }
  uint32_t UnmapBar(uint64_t* address) override {
    uint32_t r = call("UnmapBar");
    if (!m_inert && r && address && *address == reinterpret_cast<uintptr_t>(m_window)) {
      kernelsim::unmap_mmio_window(m_window);
      m_window = nullptr;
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
    m_reads++;
    if (m_inert) return 1;
    if (m_failing.count("ReadUserInput")) return 0;
    *level = (m_decoder->bridge_register(cardsim::JtagLineDecoder::kUserRegister) >> cardsim::JtagLineDecoder::kTdoBit) & 1;
    return 1;
  }

  // Calls other than ReadUserInput, in order.
  const std::vector<std::string>& calls() const { return m_calls; }
  int reads() const { return m_reads; }
  void fail(const std::string& callName) { m_failing.insert(callName); }
  bool mapped() const { return m_window != nullptr; }

 private:
  static std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%X", v);
    return b;
  }
  uint32_t call(const std::string& what) {
    m_calls.push_back(what);
    if (m_inert) return 1;
    std::string name = what.substr(0, what.find('('));
    return m_failing.count(name) ? 0 : 1;
  }

  cardsim::JtagLineDecoder* m_decoder;
  bool m_inert;
  void* m_window = nullptr;
  std::vector<std::string> m_calls;
  std::set<std::string> m_failing;
  int m_reads = 0;
};
