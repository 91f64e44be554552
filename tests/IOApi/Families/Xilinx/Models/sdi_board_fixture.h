// A model board support of the 1983 SDI boards (Px6000, Px6400, Px6500), the HDMI boards (Px6100,
// Px6600), the Px6300 or the Px6200 on the simulated card of its
// row, with the row's board inputs, chips and factory EEPROM: the model's register map, I2C adapter
// and board EEPROM over the real device I/O (direct reads), as the card object builds them. Chips
// are reached on the card's bus (`card_->Chip<cardsim::Adv7181>()`), messages in LoggedLines().
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CardSim/Chips/Adv7181.h"
#include "CardSim/Chips/Adv7341.h"
#include "CardSim/Chips/Cs4265.h"
#include "CardSim/Chips/Genlock1983.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/CXilinxModelIic.h"
#include "CardSim/Chips/Adv7393.h"
#include "CardSim/Chips/Adv7513.h"
#include "CardSim/Chips/Adv7611.h"
#include "IOApi/Families/Xilinx/Models/Px6000/CPx6000ioBoardSupport.h"
#include "IOApi/Families/Xilinx/Models/Px6100/CPx6100ioBoardSupport.h"
#include "IOApi/Families/Xilinx/Models/Px6200/CPx6200ioBoardSupport.h"
#include "IOApi/Families/Xilinx/Models/Px6300/CPx6300ioBoardSupport.h"
#include "IOApi/Families/Xilinx/Models/Px6400/CPx6400ioBoardSupport.h"
#include "IOApi/Families/Xilinx/Models/Px6500/CPx6500ioBoardSupport.h"
#include "IOApi/Families/Xilinx/Models/Px6600/CPx6600ioBoardSupport.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

namespace sdiboardtest {

// Source numbers of the rows' inputs in the card's rings.
inline constexpr uint32_t kPx6000Sdi = 0;
inline constexpr uint32_t kPx6000Analog = 1;
inline constexpr uint32_t kSdiOnly = 0;

class SdiBoardTest : public xilinxtest::XilinxFpgaTest {
 protected:
  void TearDown() override {
    CloseBoard();
    iosdk::SetShimTextSink(nullptr, nullptr);
    XilinxFpgaTest::TearDown();
  }

  // The board `Board` of card type `Type` on a card of `row` (the row's build changed by `o`), as
  // the card object builds it; the board has read the FPGA version, nothing else.
  template <typename Board, uint32_t Type>
  Board* OpenBoard(const char* row, cardsim::CardOverrides o = {}) {
    CloseBoard();
    Close();
    const cardsim::CatalogueRow* r = cardsim::FindRow(row);
    inputs_ = cardsim::RowConfig(*r, o).xilinx_inputs;
    o.type_code = o.type_code.value_or(Type);
    Open(o, Type, row);
    iic_ = new iosdk::CXilinxModelIic<Type>(fpga_, locks_);
    eeprom_ = new iosdk::CXilinxBoardEeprom(iic_, iosdk::XilinxModel<Type>());
    Board* board = new Board(0, device_, model_, iic_, locks_, eeprom_, nullptr, nullptr, nullptr);
    board_ = board;
    uint32_t version = 0;
    board_->GetFpgaVersion(&version);
    ClearLogs();
    return board;
  }
  iosdk::CPx6000ioBoardSupport* Px6000(cardsim::CardOverrides o = {}) {
    return OpenBoard<iosdk::CPx6000ioBoardSupport, 0x6000>("px6000", o);
  }
  iosdk::CPx6400ioBoardSupport* Px6400(cardsim::CardOverrides o = {}) {
    return OpenBoard<iosdk::CPx6400ioBoardSupport, 0x6400>("px6400", o);
  }
  iosdk::CPx6500ioBoardSupport* Px6500(cardsim::CardOverrides o = {}) {
    return OpenBoard<iosdk::CPx6500ioBoardSupport, 0x6500>("px6500", o);
  }
  iosdk::CPx6100ioBoardSupport* Px6100(cardsim::CardOverrides o = {}) {
    return OpenBoard<iosdk::CPx6100ioBoardSupport, 0x6100>("px6100", o);
  }
  iosdk::CPx6600ioBoardSupport* Px6600(cardsim::CardOverrides o = {}) {
    return OpenBoard<iosdk::CPx6600ioBoardSupport, 0x6600>("px6600", o);
  }

  iosdk::CPx6300ioBoardSupport* Px6300(cardsim::CardOverrides o = {}) {
    return OpenBoard<iosdk::CPx6300ioBoardSupport, 0x6300>("px6300", o);
  }
  iosdk::CPx6200ioBoardSupport* Px6200(cardsim::CardOverrides o = {}) {
    return OpenBoard<iosdk::CPx6200ioBoardSupport, 0x6200>("px6200", o);
  }

  // Source `n` of the card carries mode `mode` (locked), or nothing.
  void Input(uint32_t n, uint32_t mode) {
    card_->Rings()->SetInput(n, true);
    ASSERT_TRUE(card_->Rings()->SetMode(n, mode)) << mode;
  }
  void NoInput(uint32_t n) { card_->Rings()->SetInput(n, false); }
  // The stored channel-0 source, as the settings store reads it.
  void StoredSource(uint32_t source) { eeprom_->SetVideoSource(0, source); }

  // Writes the chip took over the bus since the last ClearLogs.
  template <typename Chip>
  size_t ChipWrites() {
    size_t n = 0;
    for (const auto& a : card_->Chip<Chip>()->Log()) n += a.write;
    return n;
  }
  template <typename Chip>
  std::vector<cardsim::I2cRegisterFile::Access> ChipLog() {
    return card_->Chip<Chip>()->Log();
  }
  void ClearLogs() {
    card_->Registers().ClearLog();
    for (auto* chip : Chips())
      if (chip) chip->ClearLog();
    xilinxtest::LoggedLines().clear();
  }
  std::vector<cardsim::I2cRegisterFile*> Chips() {
    return {card_->Chip<cardsim::Adv7181>(), card_->Chip<cardsim::Adv7341>(), card_->Chip<cardsim::Genlock1983>(),
            card_->Chip<cardsim::Cs4265>(),  card_->Chip<cardsim::Adv7393>(), card_->Chip<cardsim::Adv7513>(),
            card_->Chip<cardsim::Adv7611>()};
  }
  size_t AllChipAccesses() {
    size_t n = 0;
    for (auto* chip : Chips())
      if (chip) n += chip->Log().size();
    return n;
  }
  static const std::vector<std::string>& Lines() { return xilinxtest::LoggedLines(); }

  void CloseBoard() {
    delete board_;
    board_ = nullptr;
    delete eeprom_;
    eeprom_ = nullptr;
    delete iic_;
    iic_ = nullptr;
  }

  iosdk::IIC_Oper* iic_ = nullptr;
  iosdk::CBoardEeprom* eeprom_ = nullptr;
  iosdk::CXilinxModelBoardSupport* board_ = nullptr;
};

}  // namespace sdiboardtest
