// The CG cards' command facades over the real board supports and CG engines on a simulated card
// with the model's card type: the CG operations reach the overlay fields and the engine, the four
// appended operations run under the command lock, the others take none.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "IOApi/Card/SectionGuard.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxCgCardCommands.h"
#include "tests/IOApi/Families/Xilinx/xilinx_cg_fixture.h"

namespace {

// The Px6050Cg board support, noting the section held while its reset and flash calls run.
class LockNotingBoard : public iosdk::CPx6050CgBoardSupport {
 public:
  using CPx6050CgBoardSupport::CPx6050CgBoardSupport;
  // The base call is the argument, so it finishes before note() looks at the section. What gets
  // recorded is therefore a section the caller still holds around the whole call, not one the
  // board took and released inside it. The other overrides work the same way.
  uint32_t ResetDevice() override { return note(CPx6050CgBoardSupport::ResetDevice()); }
  uint32_t SPIRead(uint32_t* a, uint32_t* b) override { return note(CPx6050CgBoardSupport::SPIRead(a, b)); }
  uint32_t SPIWrite(uint32_t* a, uint32_t v) override { return note(CPx6050CgBoardSupport::SPIWrite(a, v)); }
  uint32_t SPIFlush(uint32_t* a) override { return note(CPx6050CgBoardSupport::SPIFlush(a)); }
  uint32_t CgFunction176(uint32_t v) override { return note(CPx6050CgBoardSupport::CgFunction176(v)); }
  // Passes the result through unchanged, so callers see the real board's answer.
  uint32_t note(uint32_t result) {
    held.push_back(iosdk::CSectionGuard::Held());
    return result;
  }
  // One entry per noted call, in call order; nullptr stands for a call made with no section held.
  std::vector<const iosdk::CCriticalSection*> held;
};

class XilinxCgCommandsTest : public xilinxcgtest::XilinxCgBoardTest {
 protected:
  // Tears down in reverse order of construction: the commands were given the engine and the board,
  // and the engine was given the board, so each goes before what it points to.
  void TearDown() override {
    delete commands_;
    commands_ = nullptr;
    delete engine_;
    engine_ = nullptr;
    iosdk::ResetSharedMappingState();
    XilinxCgBoardTest::TearDown();
  }
  // Puts the noting board in place of the plain one. noting_ is a second pointer to the object
  // handed to the fixture, so it must not be deleted here, and it stays null until this hook has
  // run.
  iosdk::CXilinxCgBoardSupport* Make6050(iosdk::CPx6050CgFpga* fpga) override {
    noting_ = new LockNotingBoard(0, copying_, fpga, iic6050_.get(), locks_, eeprom_.get(), nullptr, nullptr, nullptr);
    return noting_;
  }
  // The board has to be open first, because both constructors take board_. Any type other than
  // 0x6050 gets the Px6650Cg pair.
  void OpenCommands(uint32_t type) {
    OpenBoard(type);
    if (type == 0x6050) {
      engine_ = new iosdk::Px6050CgMainFunc(0, board_, nullptr);
      commands_ = new iosdk::CPx6050CgCardCommands(engine_, board_);
    } else {
      engine_ = new iosdk::Px6650CgMainFunc(0, board_, nullptr);
      commands_ = new iosdk::CPx6650CgCardCommands(engine_, board_);
    }
  }

  LockNotingBoard* noting_ = nullptr;
  iosdk::XilinxCgMainFunc* engine_ = nullptr;
  iosdk::CXilinxCgCardCommands* commands_ = nullptr;
};

TEST_F(XilinxCgCommandsTest, ModesReachTheOverlayFieldsAndTheStore) {
  OpenCommands(0x6050);
  Poke(0x3004, 0x00000001);
  uint32_t value = 99;
  EXPECT_EQ(commands_->SetCgModeA(2), 1u);
  EXPECT_EQ(commands_->SetCgModeB(4), 1u);
  // 2 << 22 is 0x800000 and 4 << 19 is 0x200000, so the register reads 0x00A00001. Bit 0 survives,
  // which shows that each setter changes only its own field.
  EXPECT_EQ(Peek(0x3004), 0x00000001u | 2u << 22 | 4u << 19);
  EXPECT_EQ(commands_->GetCgModeA(&value), 1u);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(commands_->GetCgModeB(&value), 1u);
  EXPECT_EQ(value, 4u);
  EXPECT_EQ(commands_->SetCgModeB(7), 1u);
  // Mode 7 is accepted but leaves bits 19 to 21 at 0, and the getter then gives 5: a set value
  // does not always read back as itself.
  EXPECT_EQ(Peek(0x3004) >> 19 & 7u, 0u);
  EXPECT_EQ(commands_->GetCgModeB(&value), 1u);
  EXPECT_EQ(value, 5u);
  // Unlocked.
  ASSERT_FALSE(noting_->held.empty());
  EXPECT_EQ(noting_->held.back(), nullptr);
}

TEST_F(XilinxCgCommandsTest, Px6650ModeBDoesNothing) {
  OpenCommands(0x6650);
  Poke(0x3004, 0x00000001);
  card_->Registers().ClearLog();
  uint32_t value = 99;
  EXPECT_EQ(commands_->SetCgModeB(3), 1u);
  EXPECT_EQ(commands_->GetCgModeB(&value), 1u);
  // The getter reports success without writing its variable, so the preset 99 remains.
  EXPECT_EQ(value, 99u);
  EXPECT_EQ(Writes(0x3004), 0u);
}

TEST_F(XilinxCgCommandsTest, ControlWordVideoModeAndWriterFlag) {
  OpenCommands(0x6050);
  uint32_t value = 5;
  EXPECT_EQ(commands_->GetCgControlWord(&value), 1u);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(commands_->SetCgControlWord(0xABC), 1u);
  EXPECT_EQ(board_->m_uiCgControlWord, 0xABCu);
  // Any nonzero value is stored as 1.
  EXPECT_EQ(commands_->SetCgWriterDisabled(7), 1u);
  EXPECT_EQ(engine_->m_uiThreadsDisabled, 1u);
  EXPECT_EQ(commands_->SetCgWriterDisabled(0), 1u);
  EXPECT_EQ(engine_->m_uiThreadsDisabled, 0u);
  EXPECT_EQ(commands_->SetCgVideoMode(14), 1u);
  EXPECT_EQ(engine_->m_uiCgVideoMode, 14u);
  EXPECT_EQ(engine_->m_uiCgWidth, 1280u);
  EXPECT_EQ(engine_->m_uiCgHeight, 720u);
}

TEST_F(XilinxCgCommandsTest, AppendedOperationsHoldTheCommandLock) {
  OpenCommands(0x6050);
  uint32_t address = 0, word = 0;
  commands_->ResetDevice();
  commands_->SPIRead(&address, &word);
  commands_->SPIWrite(&address, 1);
  commands_->SPIFlush(&address);
  // The exact count also shows that opening the card recorded nothing and that each operation
  // reached the board once. The operations' own results don't matter here.
  ASSERT_EQ(noting_->held.size(), 4u);
  for (const iosdk::CCriticalSection* held : noting_->held) EXPECT_EQ(held, &commands_->m_csCommandLock);
}

TEST_F(XilinxCgCommandsTest, CardMemoryTestIsTheEnginesTestNotItsClear) {
  OpenCommands(0x6650);
  // The engine's clear runs only while the threads are disabled. Without this flag a clear called
  // by mistake would do nothing, and the marker would survive and hide the mistake.
  engine_->m_uiThreadsDisabled = 1;
  const uint32_t marker = 0x12345678;
  card_->Memory().Write(64, &marker, 4);
  EXPECT_EQ(commands_->TestCardMemory(), 1u);
  uint32_t word = 0;
  card_->Memory().Read(64, &word, 4);
  EXPECT_NE(word, 0u) << "the clear would leave zeros";
}

}  // namespace
