// A double of a card model for the card types without one: its board support keeps the settings
// in the simulated card's 24C16 (a CBoardEeprom over the card's I2C bus). Cards bind to the card
// number the driver gives them.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "AVStreamDriver/CardAccess/register_access.h"
#include "CardSim/Cards/Card.h"
#include "IOApi/BoardSupport/CBoardSupport.h"
#include "IOApi/Engines/CCardCommands.h"
#include "IOApi/Facade/CardFactory.h"
#include "IOApi/Facade/CardTypeTraits.h"
#include "IOApi/Foundation/BaseCard.h"
#include "IOApi/Foundation/CBoardEeprom.h"
#include "IOApi/Foundation/CardDescription.h"
#include "tests/support/eeprom_bus_adapter.h"

namespace simcard {

// The simulated card whose settings a double card object of a card number reaches.
inline std::map<uint32_t, cardsim::Card*>& BoundCards() {
  static std::map<uint32_t, cardsim::Card*> cards;
  return cards;
}

class SettingsBoardSupport : public iosdk::CBoardSupport {
 public:
  explicit SettingsBoardSupport(cardsim::I2cBus* bus) : m_iic(*bus), m_store(&m_iic, 0xA0, 0xA1) {}
  uint32_t ReadSettingByte(uint32_t address, uint8_t* buffer, uint32_t length) override {
    return m_store.ReadBytes(address, buffer, length);
  }
  uint32_t WriteSettingByte(uint32_t address, uint8_t* buffer, uint32_t length) override {
    return m_store.WriteBytes(address, buffer, length);
  }
  uint32_t GetCardType(uint32_t* type) override {
    *type = m_uiCardType;
    return 1;
  }
  // The FPGA version through the register hook the driver handed over.
  uint32_t GetFpgaVersion(uint32_t* version) override {
    if (!m_context) return 0;
    *version = read_register_hook(m_context, kRegFpgaVersion);
    return 1;
  }
  uint32_t SetHardwareContext(void* context, void* area) override {
    m_context = context;
    m_area = area;
    return 1;
  }
  sdktest::TestA7Iic m_iic;
  iosdk::CBoardEeprom m_store;
  void* m_context = nullptr;
  void* m_area = nullptr;

  // ---- recorded picture-control, source and chip-register calls (property-set tests)
  struct PictureCall {
    char control;  // 'b' brightness, 'c' contrast, 'h' hue, 's' saturation
    uint32_t decoder, value, channel, hdmi;
  };
  std::vector<PictureCall> m_picture_calls;
  std::vector<std::pair<uint32_t, uint32_t>> m_source_calls;  // (hardware channel, source code)
  std::vector<iosdk::ChipRegisterRequest> m_chip_calls;       // as they arrived
  uint32_t m_flushes = 0;                                      // settings flush requests
  uint32_t FlushSettingsCache() override {
    m_flushes++;
    return 1;
  }
  uint32_t SetVideoInputBrightness(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t hdmi) override {
    m_picture_calls.push_back({'b', decoder, value, channel, hdmi});
    return 1;
  }
  uint32_t SetVideoInputContrast(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t hdmi) override {
    m_picture_calls.push_back({'c', decoder, value, channel, hdmi});
    return 1;
  }
  uint32_t SetVideoInputHue(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t hdmi) override {
    m_picture_calls.push_back({'h', decoder, value, channel, hdmi});
    return 1;
  }
  uint32_t SetVideoInputSaturationEx(uint32_t decoder, uint32_t /*subId*/, uint32_t value, uint32_t channel,
                                     uint32_t hdmi) override {
    m_picture_calls.push_back({'s', decoder, value, channel, hdmi});
    return 1;
  }
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override {
    m_source_calls.push_back({channel, source});
    return 1;
  }
  using iosdk::CBoardSupport::SetVideoSource;
  // Writes answer the value written; reads answer register + 0x40.
  uint32_t ChipRegisterAccess(iosdk::ChipRegisterRequest* request, uint32_t /*count*/) override {
    m_chip_calls.push_back(*request);
    request->uiResult = request->uiSelector < 128 || request->uiSelector == 161 || request->uiSelector == 177 ||
                                request->uiSelector == 209 || request->uiSelector == 242
                            ? request->uiValue
                            : request->uiRegister + 0x40;
    return 1;
  }
};

// A card object whose only component that reaches hardware is the settings store.
class DoubleCard : public iosdk::BaseCard {
 public:
  DoubleCard(uint32_t number, uint32_t type, cardsim::I2cBus* bus)
      : BaseCard(number), m_board(bus), m_commands(nullptr, &m_board) {
    m_board.m_uiCardType = type;
    std::memset(&m_aio, 0, sizeof m_aio);
  }
  uint32_t OpenCard(uint32_t) override {
    m_uiOpen = 1;
    return 1;
  }
  uint32_t Close() override { return 1; }
  uint32_t GetCardDescription(uint32_t, iosdk::CardDescription*) override { return 1; }
  SettingsBoardSupport m_board;
  iosdk::CCardCommands m_commands;
  iosdk::AioCardDescription m_aio;
};

inline cardsim::I2cBus* BusOf(uint32_t number) {
  auto it = BoundCards().find(number);
  if (it != BoundCards().end()) return &it->second->I2c();
  static cardsim::I2cBus empty;
  return &empty;
}

namespace hooks {
inline iosdk::BaseCard* Create(uint32_t number, uint32_t type) { return new DoubleCard(number, type, BusOf(number)); }
inline iosdk::CBoardSupport* Board(iosdk::BaseCard* c) { return &static_cast<DoubleCard*>(c)->m_board; }
inline iosdk::CCardCommands* Commands(iosdk::BaseCard* c) { return &static_cast<DoubleCard*>(c)->m_commands; }
inline iosdk::AioCardDescription* Aio(iosdk::BaseCard* c) { return &static_cast<DoubleCard*>(c)->m_aio; }
}  // namespace hooks

// Registers the double for `type` while it lives; the previous class comes back afterwards.
class DoubleClass {
 public:
  explicit DoubleClass(uint32_t type) : m_type(type) {
    m_class.Create = hooks::Create;
    m_class.GetBoardSupport = hooks::Board;
    m_class.GetCardCommands = hooks::Commands;
    if (iosdk::IsAioCardType(type)) m_class.GetAioCardDescription = hooks::Aio;
    iosdk::RegisterCardClass(type, &m_class, &m_previous);
  }
  ~DoubleClass() { iosdk::RegisterCardClass(m_type, m_previous); }
  DoubleClass(const DoubleClass&) = delete;
  DoubleClass& operator=(const DoubleClass&) = delete;

 private:
  uint32_t m_type;
  iosdk::CardClass m_class = {};
  const iosdk::CardClass* m_previous = nullptr;
};

}  // namespace simcard
