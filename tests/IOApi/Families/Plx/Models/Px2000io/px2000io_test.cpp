// The Px2000io card class on simulated Px2000io cards behind the simulated bridge driver: its FPGA
// ceiling, the I2C master per FPGA build, the playback channel by card number, the identity and
// serial number from register 0x5C, the PCI fix-up, the shadow audio port and the chip self-test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CardSim/Chips/Saa7128.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Families/Plx/Models/Px2000io/CPx2000ioCard.h"
#include "tests/support/plx_bridge_fixture.h"

using namespace iosdk;

namespace {

std::vector<std::string> g_boxes;
void CollectBoxes(void*, const char* call, const char* text) {
  if (std::string(call) == "AfxMessageBox") g_boxes.push_back(text);
}

class Px2000ioTest : public PlxBridgeTest {
 protected:
  void SetUp() override {
    PlxBridgeTest::SetUp();
    g_boxes.clear();
    SetShimTextSink(&CollectBoxes, nullptr);
  }
  void TearDown() override {
    for (auto& card : open_) card->Close();
    open_.clear();
    SetShimTextSink(nullptr, nullptr);
    shimsim::enable(false);
    PlxBridgeTest::TearDown();
  }
  void Add(int count, cardsim::CardOverrides o = {}) {
    if (!driver_) {
      driver_ = std::make_unique<cardsim::PlxBridgeDriver>();
      driver_->Install();
    }
    for (int i = 0; i < count; i++) {
      cards_.push_back(cardsim::BuildCard("px2000", o));
      driver_->Add(cards_.back()->BridgeChip());
    }
  }
  // Opens card number `n`; the card stays open until the test ends.
  CPx2000ioCard* Open(uint32_t n, uint32_t* result = nullptr) {
    open_.push_back(std::make_unique<CPx2000ioCard>(n));
    const uint32_t r = open_.back()->OpenCard(n);
    if (result) *result = r;
    return open_.back().get();
  }
  cardsim::PlxFpgaModel& Fpga(size_t i = 0) { return *cards_[i]->BridgeFpga(); }

  std::vector<std::unique_ptr<CPx2000ioCard>> open_;
};

TEST_F(Px2000ioTest, OpensBelowTheFpgaCeilingAndRefusesFromItWithItsBox) {
  for (uint32_t version : {0x205FFu, 0x20600u}) {
    SCOPED_TRACE(version);
    driver_.reset();
    cards_.clear();
    g_boxes.clear();
    Add(1, {.fpga_version = version});
    uint32_t opened = 7;
    CPx2000ioCard* card = Open(0, &opened);
    const bool below = version < 0x20600;
    EXPECT_EQ(opened, below ? 1u : 0u);
    if (below) {
      EXPECT_TRUE(g_boxes.empty());
    } else {
      ASSERT_EQ(g_boxes.size(), 1u);
      EXPECT_EQ(g_boxes[0].rfind("PX2000IO\n", 0), 0u) << g_boxes[0];
    }
    card->Close();
    open_.clear();
  }
}

// Builds below minor version 4 reach the chips through the line latch, later ones through the
// byte engine; each build's simulated FPGA carries the master it is read for.
TEST_F(Px2000ioTest, TheFpgaBuildPicksTheI2cMaster) {
  for (uint32_t version : {0x20304u, 0x20400u}) {
    SCOPED_TRACE(version);
    driver_.reset();
    cards_.clear();
    Add(1, {.fpga_version = version});
    uint32_t opened = 0;
    CPx2000ioCard* card = Open(0, &opened);
    ASSERT_EQ(opened, 1u);
    Fpga().ClearLineLog();
    uint8_t value = 0;
    EXPECT_EQ(card->m_pIic->ReadRegisters(0x89, 0x00, &value, 1), 1u);
    for (auto& e : Fpga().LineErrors()) ADD_FAILURE() << e;
    EXPECT_EQ(Fpga().LineTransactions().empty(), version >= 0x20400);
    EXPECT_EQ(card->m_pIic->m_uiEngineSelector, version >= 0x20400 ? 1u : 0u);
    card->Close();
    open_.clear();
  }
}

TEST_F(Px2000ioTest, OddCardNumberPlaysOnHardwareChannelOne) {
  Add(2);
  for (uint32_t n : {0u, 1u}) {
    SCOPED_TRACE(n);
    uint32_t opened = 0;
    CPx2000ioCard* card = Open(n, &opened);
    ASSERT_EQ(opened, 1u);
    CPx2000ioMainFunc* main = card->m_pMainFunc;
    ASSERT_NE(main->m_apVideoPlayback[0], nullptr);
    EXPECT_EQ(main->m_apVideoPlayback[0]->m_uiChannel, n);
    EXPECT_EQ(main->m_apAudioPlayback[0]->m_uiChannel, n);
    EXPECT_EQ(main->m_apVideoCapture[0]->m_uiChannel, 0u);
    EXPECT_EQ(main->m_apAudioCapture[0]->m_uiChannel, 0u);
    EXPECT_EQ(main->m_uiPx2000FpgaVersion, 0x20304u);
  }
}

// On the 0x20304 build register 0x5C holds the board and serial numbers as decimal halves: the
// working text substitutes read them as hexadecimal digits, the driver's inert ones leave the
// fourth value shifted and the raw word.
TEST_F(Px2000ioTest, IdentityAndSerialFromRegister5C) {
  Add(1);
  for (bool working : {true, false}) {
    SCOPED_TRACE(working);
    uint32_t opened = 0;
    CPx2000ioCard* card = Open(0, &opened);
    ASSERT_EQ(opened, 1u);
    shimsim::enable(working);
    uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, stored_d = 0, stored_e = 0;
    ASSERT_EQ(card->m_pEeprom->GetBoardIdentity(&a, &b, &c, &stored_d, &stored_e), 1u);
    ASSERT_EQ(card->m_pBoardSupport->GetBoardIdentity(&a, &b, &c, &d, &e), 1u);
    EXPECT_EQ(d, working ? 0x12340001u : (stored_d << 16) | 1);
    EXPECT_EQ(e, working ? 0x5678u : 0x04D2162Eu);
    uint32_t serial = 0;
    ASSERT_EQ(card->m_pBoardSupport->GetSerialNumber(&serial), 1u);
    EXPECT_EQ(serial, 0x04D2162Eu);
    shimsim::enable(false);
    card->Close();
    open_.clear();
  }
}

TEST_F(Px2000ioTest, AnotherBuildTakesItsIdentityFromTheEeprom) {
  Add(1, {.fpga_version = 0x20400});
  uint32_t opened = 0;
  CPx2000ioCard* card = Open(0, &opened);
  ASSERT_EQ(opened, 1u);
  uint32_t a = 0, b = 0, c = 0, d = 0, e = 0, ed = 0, ee = 0;
  ASSERT_EQ(card->m_pEeprom->GetBoardIdentity(&a, &b, &c, &ed, &ee), 1u);
  ASSERT_EQ(card->m_pBoardSupport->GetBoardIdentity(&a, &b, &c, &d, &e), 1u);
  EXPECT_EQ(d, ed);
  EXPECT_EQ(e, ee);
  uint32_t serial = 0;
  ASSERT_EQ(card->m_pBoardSupport->GetSerialNumber(&serial), 1u);
  EXPECT_EQ(serial, (ed & 0xFFFF0000u) + ee);
}

// The initialisation sets the cache-line word of the card maker's functions: a 0x2210 card only
// its own function, any other the 0x2000 and 0x2200 functions.
TEST_F(Px2000ioTest, PciFixUpOfTheCardMakersFunctions) {
  struct Fn {
    const char16_t* name;
    uint16_t device;
    PDEVICE_OBJECT pdo = nullptr;
    hwsim::PciFunction function;
  };
  Fn fns[3] = {{u"\\Device\\Pci2000", 0x2000}, {u"\\Device\\Pci2200", 0x2200}, {u"\\Device\\Pci2210", 0x2210}};
  for (Fn& f : fns) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, f.name);
    ASSERT_EQ(IoCreateDevice(nullptr, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &f.pdo), STATUS_SUCCESS);
    f.function.set_ids(0x5456, f.device, 0x5456, f.device, 1);
    hwsim::attach_pci_function(f.pdo, &f.function);
  }
  shimsim::use_pci_ports(true);
  for (uint32_t type : {0x2000u, 0x2210u}) {
    SCOPED_TRACE(type);
    driver_.reset();
    cards_.clear();
    Add(1, {.type_code = type});
    for (Fn& f : fns) f.function.port_writes = 0;
    uint32_t opened = 0;
    CPx2000ioCard* card = Open(0, &opened);
    ASSERT_EQ(opened, 1u);
    EXPECT_EQ(fns[0].function.port_writes, type == 0x2210 ? 0u : 1u);
    EXPECT_EQ(fns[1].function.port_writes, type == 0x2210 ? 0u : 1u);
    EXPECT_EQ(fns[2].function.port_writes, type == 0x2210 ? 1u : 0u);
    for (Fn& f : fns)
      if (f.function.port_writes) EXPECT_EQ(f.function.read32(0x0C) & 0xFFFF, 0x4008u) << f.device;
    card->Close();
    open_.clear();
  }
  shimsim::use_pci_ports(false);
  for (Fn& f : fns) IoDeleteDevice(f.pdo);
}

// The audio device on register 0x6C's port: the initialisation writes its control byte and its
// four group bytes, the level at its top (group byte 0 := 0); closing sets the level to its bottom.
TEST_F(Px2000ioTest, ShadowAudioDeviceInitialisesAndMutesThroughTheFpgaPort) {
  Add(1);
  uint32_t opened = 0;
  CPx2000ioCard* card = Open(0, &opened);
  ASSERT_EQ(opened, 1u);
  using B = cardsim::PlxFpgaModel::PortByte;
  auto bytes = [](const std::vector<B>& v) {
    std::vector<std::pair<int, bool>> out;
    for (const B& b : v) out.push_back({b.value, b.command});
    return out;
  };
  const std::vector<std::pair<int, bool>> init = {{0x16, true},  {0x21, false}, {0x14, true}, {0x00, false},
                                                  {0x40, false}, {0x80, false}, {0xC3, false}, {0x14, true},
                                                  {0x00, false}};
  EXPECT_EQ(bytes(Fpga().ShadowPortBytes()), init);
  Fpga().ClearShadowPort();
  card->Close();
  open_.clear();
  const auto closing = bytes(Fpga().ShadowPortBytes());
  ASSERT_EQ(closing.size(), 2u);
  EXPECT_EQ(closing[0], (std::pair<int, bool>{0x14, true}));
  EXPECT_EQ(closing[1].first & 0x3F, 63);
}

// From the 0x20304 build decoders 0 and 2 and encoders 0-2 are tested, each failure with its box.
TEST_F(Px2000ioTest, ChipSelfTestNamesTheStuckEncoder) {
  Add(1);
  uint32_t opened = 0;
  CPx2000ioCard* card = Open(0, &opened);
  ASSERT_EQ(opened, 1u);
  EXPECT_EQ(card->m_pBoardSupport->TestChipIic(), 1u);
  EXPECT_TRUE(g_boxes.empty());
  cards_[0]->Chip<cardsim::Saa7128>()->StickBits(0x26, 0x01, 0x00);
  EXPECT_EQ(card->m_pBoardSupport->TestChipIic(), 0u);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(), "Video Encoder 0 IIC Test Error!");
  EXPECT_EQ(std::count_if(g_boxes.begin(), g_boxes.end(), [](const std::string& b) { return b.find("IIC Test") != std::string::npos; }), 1);
}

// The facade reaches the registered class: a simulated Px2000io opens and closes through it.
TEST_F(Px2000ioTest, TheFacadeOpensThePx2000ioThroughItsRegisteredClass) {
  Add(1);
  auto* api = new CIoAPI(0x2000, 0);
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->Io_OpenCard(0), 0u);
  EXPECT_NE(api->GetBoardSupportObject(), nullptr);
  EXPECT_EQ(api->Io_CloseCard(), 0u);
  delete api;
}

}  // namespace
