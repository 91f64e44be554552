// The Xilinx board support on a simulated 0x6000 card (direct reads): the real device I/O, the
// Xilinx I/O register map (recording the routing, sync and relay calls it answers) or a model's
// own map, the real settings store on the card's 24C16 through IIC_Oper, and recording doubles at
// decoders and encoders 0-3. Chip and FPGA calls go to one log, in order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxBoardSupport.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

namespace xilinxboardtest {

using Log = std::vector<std::string>;

class RecordingDecoder : public iosdk::CVideoDecoderChip {
 public:
  RecordingDecoder(int n, Log* log) : CVideoDecoderChip(static_cast<iosdk::IIC_Oper*>(nullptr)), n_(n), log_(log) {}
  void Initial() override { rec("Initial"); }
  void Uninitial() override { rec("Uninitial"); }
  void SetModePal() override { rec("SetModePal"); }
  void SetModeNtsc() override { rec("SetModeNtsc"); }
  void EnableGenlockOutput() override { rec("EnableGenlockOutput"); }
  void DisableGenlockOutput() override { rec("DisableGenlockOutput"); }
  void SelectCvbsInput() override { rec("SelectCvbsInput"); }
  void SelectYCvbsInput() override { rec("SelectYCvbsInput"); }
  void SelectUCvbsInput() override { rec("SelectUCvbsInput"); }
  void SelectVCvbsInput() override { rec("SelectVCvbsInput"); }
  void SelectYcInput() override { rec("SelectYcInput"); }
  void SelectYuvInput() override { rec("SelectYuvInput"); }
  void SelectCvbs2Input() override { rec("SelectCvbs2Input"); }
  void SelectSdiInput() override { rec("SelectSdiInput"); }
  void SelectHdmiInput() override { rec("SelectHdmiInput"); }
  void SelectKind6Input() override { rec("SelectKind6Input"); }
  void SetMode720p60() override { rec("SetMode720p60"); }
  void SetMode720p5994() override { rec("SetMode720p5994"); }
  void SetMode720p50() override { rec("SetMode720p50"); }
  void SetMode720p30() override { rec("SetMode720p30"); }
  void SetMode720p2997() override { rec("SetMode720p2997"); }
  void SetMode720p25() override { rec("SetMode720p25"); }
  void SetMode1080i60() override { rec("SetMode1080i60"); }
  void SetMode1080i5994() override { rec("SetMode1080i5994"); }
  void SetMode1080i50() override { rec("SetMode1080i50"); }
  void SetMode1080p30() override { rec("SetMode1080p30"); }
  void SetMode1080p2997() override { rec("SetMode1080p2997"); }
  void SetMode1080p25() override { rec("SetMode1080p25"); }
  void SetMode1080p24() override { rec("SetMode1080p24"); }
  void SetMode1080p2398() override { rec("SetMode1080p2398"); }
  void SetVcrMode() override { rec("SetVcrMode"); }
  void SetFastLockMode() override { rec("SetFastLockMode"); }
  void SetContrast(uint8_t v) override { rec("SetContrast " + std::to_string(v)); }
  void SetBrightness(uint8_t v) override { rec("SetBrightness " + std::to_string(v)); }
  void SetHue(uint8_t v) override { rec("SetHue " + std::to_string(v)); }
  void SetSaturationEx(uint8_t v, uint32_t sub) override {
    rec("SetSaturationEx " + std::to_string(v) + " " + std::to_string(sub));
  }
  void SetSaturation(uint8_t v) override { rec("SetSaturation " + std::to_string(v)); }
  uint32_t RegTest() override {
    rec("RegTest");
    return reg_test;
  }
  uint32_t GetLockStatus() override { return locked; }
  uint32_t ReadRegister(uint32_t reg, uint32_t* value) override {
    rec("ReadRegister " + std::to_string(reg));
    *value = read_value;
    return 1;
  }
  uint32_t WriteRegister(uint32_t reg, uint32_t value) override {
    rec("WriteRegister " + std::to_string(reg) + " " + std::to_string(value));
    return 1;
  }

  uint32_t reg_test = 1;
  uint32_t locked = 0;
  uint32_t read_value = 0;

 private:
  void rec(const std::string& what) { log_->push_back("D" + std::to_string(n_) + " " + what); }
  int n_;
  Log* log_;
};

class RecordingEncoder : public iosdk::CVideoEncoderChip {
 public:
  RecordingEncoder(int n, Log* log) : CVideoEncoderChip(static_cast<iosdk::IIC_Oper*>(nullptr)), n_(n), log_(log) {}
  uint32_t Initial() override { return rec("Initial"); }
  uint32_t Uninitial() override { return rec("Uninitial"); }
  uint32_t SetChromaPhase(uint8_t v) override { return rec("SetChromaPhase " + std::to_string(v)); }
  uint32_t SelectCvbsOutput() override { return rec("SelectCvbsOutput"); }
  uint32_t SelectYcOutput() override { return rec("SelectYcOutput"); }
  uint32_t SelectYuvOutput() override { return rec("SelectYuvOutput"); }
  uint32_t SelectSdiOutput() override { return rec("SelectSdiOutput"); }
  uint32_t RegTest() override {
    rec("RegTest");
    return reg_test;
  }
  uint32_t ReadRegister(uint32_t reg, uint32_t* value) override {
    rec("ReadRegister " + std::to_string(reg));
    *value = read_value;
    return 1;
  }
  uint32_t WriteRegister(uint32_t reg, uint32_t value) override {
    return rec("WriteRegister " + std::to_string(reg) + " " + std::to_string(value));
  }

  uint32_t reg_test = 1;
  uint32_t read_value = 0;

 private:
  uint32_t rec(const std::string& what) {
    log_->push_back("E" + std::to_string(n_) + " " + what);
    return 1;
  }
  int n_;
  Log* log_;
};

// The Xilinx I/O map, recording the operations whose effect the model FPGA classes give.
class RecordingFpga : public iosdk::CXilinxIoFpga {
 public:
  RecordingFpga(iosdk::CXilinxCardDevice* device, iosdk::CCardLockSet* locks, Log* log)
      : CXilinxIoFpga(device, locks), log_(log) {}
  uint32_t SetVideoSourceRoute(uint32_t c, uint32_t n) override { return rec("VideoRoute", c, n); }
  uint32_t SetAudioSourceRoute(uint32_t c, uint32_t n) override { return rec("AudioRoute", c, n); }
  uint32_t SetVideoOutputRoute(uint32_t c, uint32_t n) override { return rec("OutputRoute", c, n); }
  uint32_t SelectInternalSync() override { return rec("SyncInternal"); }
  uint32_t SelectSyncFromInput0() override { return rec("SyncInput0"); }
  uint32_t SelectSyncFromInput1() override { return rec("SyncInput1"); }
  uint32_t SelectSyncFromInput2() override { return rec("SyncInput2"); }
  uint32_t SelectSyncFromInput3() override { return rec("SyncInput3"); }
  uint32_t VideoRelayOn(uint32_t c) override { return rec("VideoRelayOn", c) && relays_work; }
  uint32_t VideoRelayOff(uint32_t c) override { return rec("VideoRelayOff", c) && relays_work; }
  uint32_t AudioRelayOn(uint32_t c) override { return rec("AudioRelayOn", c) && relays_work; }
  uint32_t AudioRelayOff(uint32_t c) override { return rec("AudioRelayOff", c) && relays_work; }

  bool relays_work = true;

 private:
  uint32_t rec(const std::string& what, int a = -1, int b = -1) {
    std::string line = "F " + what;
    if (a >= 0) line += " " + std::to_string(a);
    if (b >= 0) line += " " + std::to_string(b);
    log_->push_back(line);
    return 1;
  }
  Log* log_;
};

class XilinxBoardTest : public xilinxtest::XilinxFpgaTest {
 protected:
  void TearDown() override {
    CloseBoard();
    iosdk::shimsim::enable(false);
    XilinxFpgaTest::TearDown();
  }

  // A card of FPGA `version`; decoders and encoders where `decoders` / `encoders` have bit n set;
  // `store`: the settings store on the card's 24C16.
  void OpenBoard(uint32_t version = 0x60200, uint32_t decoders = 0xF, uint32_t encoders = 0xF, bool store = true) {
    Open(version);
    delete fpga_;
    recording_ = new RecordingFpga(device_, locks_, &log_);
    fpga_ = recording_;
    BuildBoard(decoders, encoders, store);
  }

  // The same board over a model's own register map `Map` (CPx6000ioFpga, ...) on a card of the
  // model's type with the board inputs `inputs_`: the FPGA's work shows in the register log.
  template <typename Map>
  void OpenModelBoard(uint32_t type) {
    OpenModel(type);
    delete fpga_;
    fpga_ = model_ = new Map(device_, locks_);
    BuildBoard(0xF, 0xF, true);
  }

  void BuildBoard(uint32_t decoders, uint32_t encoders, bool store) {
    iic_ = std::make_unique<iosdk::IIC_Oper>(fpga_, 0);
    if (store) {
      eeprom_ = std::make_unique<iosdk::CBoardEeprom>(iic_.get());
      eeprom_->m_WriteDevice = 0xA0;
      eeprom_->m_ReadDevice = 0xA1;
    }
    for (int n = 0; n < 4; n++) {
      if (decoders >> n & 1) decoders_[n] = std::make_unique<RecordingDecoder>(n, &log_);
      if (encoders >> n & 1) encoders_[n] = std::make_unique<RecordingEncoder>(n, &log_);
    }
    board_ = new iosdk::CXilinxBoardSupport(0, device_, fpga_, locks_, eeprom_.get(), decoders_[0].get(),
                                            decoders_[1].get(), decoders_[2].get(), decoders_[3].get(),
                                            encoders_[0].get(), encoders_[1].get(), encoders_[2].get(),
                                            encoders_[3].get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    uint32_t v = 0;
    board_->GetFpgaVersion(&v);
    card_->Registers().ClearLog();
    log_.clear();
  }

  void CloseBoard() {
    delete board_;
    board_ = nullptr;
    for (auto& d : decoders_) d.reset();
    for (auto& e : encoders_) e.reset();
    eeprom_.reset();
    iic_.reset();
  }

  RecordingDecoder& Decoder(int n) { return *decoders_[n]; }
  RecordingEncoder& Encoder(int n) { return *encoders_[n]; }
  // Log lines that start with `prefix`.
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& line : log_) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  uint32_t EepromWrites() { return card_->Eeprom().WriteCycles(); }

  Log log_;
  RecordingFpga* recording_ = nullptr;
  std::unique_ptr<iosdk::IIC_Oper> iic_;
  std::unique_ptr<iosdk::CBoardEeprom> eeprom_;
  std::unique_ptr<RecordingDecoder> decoders_[4];
  std::unique_ptr<RecordingEncoder> encoders_[4];
  iosdk::CXilinxBoardSupport* board_ = nullptr;
};

}  // namespace xilinxboardtest
