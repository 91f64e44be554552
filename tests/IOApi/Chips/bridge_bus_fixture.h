// A chip driver on the PCI-bridge card (catalogue row 0x5000) through the bit-banged master over
// the FPGA's line interface: the card's line decoder sees every transaction on bus 0.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CardSim/Bus/I2cLineDecoder.h"
#include "IOApi/Bus/CI2cAdapter.h"
#include "tests/IOApi/Bus/fpga_fixture.h"

namespace chiptest {

class BridgeBusTest : public fpgatest::FpgaTest {
 protected:
  void SetUp() override {
    FpgaTest::SetUp();
    model_->SetIicMaster(cardsim::PlxFpgaModel::IicMaster::LineLatch);
    master_ = new iosdk::CI2cAdapter(fpga_);
  }
  void TearDown() override {
    delete master_;
    FpgaTest::TearDown();
  }

  // The line decoder's transactions as one-byte register accesses: "w88 61=86" for a write of
  // 0x86 to register 0x61 at 0x88, "r88 61" for a read there (address phase at 0x88).
  std::vector<std::string> Accesses() const {
    std::vector<std::string> out;
    char text[32];
    for (const cardsim::I2cLineDecoder::Transaction& t : model_->LineTransactions()) {
      if (t.bytes.size() < 3) continue;
      if (t.starts == 2) {
        snprintf(text, sizeof text, "r%02X %02X", t.bytes[0].value, t.bytes[1].value);
      } else {
        snprintf(text, sizeof text, "w%02X %02X=%02X", t.bytes[0].value, t.bytes[1].value, t.bytes[2].value);
      }
      out.push_back(text);
    }
    return out;
  }
  // The address bytes of every transaction, the repeated start's included.
  std::vector<uint8_t> AddressBytes() const {
    std::vector<uint8_t> out;
    for (const cardsim::I2cLineDecoder::Transaction& t : model_->LineTransactions()) {
      if (t.bytes.empty()) continue;
      out.push_back(t.bytes[0].value);
      if (t.starts == 2 && t.bytes.size() > 2) out.push_back(t.bytes[2].value);
    }
    return out;
  }
  static std::string Write(uint8_t device, uint8_t reg, uint8_t value) {
    char text[32];
    snprintf(text, sizeof text, "w%02X %02X=%02X", device, reg, value);
    return text;
  }
  static std::string Read(uint8_t device, uint8_t reg) {
    char text[32];
    snprintf(text, sizeof text, "r%02X %02X", device, reg);
    return text;
  }

  iosdk::CI2cAdapter* master_ = nullptr;
};

#define BRIDGE_BUS_SUITE(Suite)                                                                       \
  INSTANTIATE_TEST_SUITE_P(Window, Suite, ::testing::Values(fpgatest::Path::Window), fpgatest::PathName)

}  // namespace chiptest
