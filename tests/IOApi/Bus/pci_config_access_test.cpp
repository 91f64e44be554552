// PCI configuration-space access: the port helpers and the correction through the PCI access
// library, on functions attached to the kernel stand-in's bus 0.
#include <gtest/gtest.h>

#include <cstring>

#include "IOApi/Bus/PciConfigAccess.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Chips/CCardComponent.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "Platform/Kernel/hw_sim.h"
#include "tests/support/kernel_fixture.h"

using namespace iosdk;

namespace {

// One function at device 0 of bus 0 with the maker's vendor id and a card type.
class PciConfigTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\Device\\PciPdo0");
    ASSERT_EQ(IoCreateDevice(nullptr, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo_), STATUS_SUCCESS);
    function_.set_ids(0x5456, 0x6000, 0x5456, 0x6000, 1);
    hwsim::attach_pci_function(pdo_, &function_);
    shimsim::use_pci_ports(true);
  }
  void TearDown() override {
    shimsim::use_pci_ports(false);
    IoDeleteDevice(pdo_);
    KernelTest::TearDown();
  }
  void Put(uint32_t offset, uint32_t value) { std::memcpy(function_.config + offset, &value, 4); }
  uint32_t Get(uint32_t offset) { return function_.read32(offset); }

  PDEVICE_OBJECT pdo_ = nullptr;
  hwsim::PciFunction function_;
};

TEST(PciConfigAddress, FieldsAreMaskedIntoMechanismOne) {
  EXPECT_EQ(MakePciConfigAddress(1, 2, 3), 0x80011300u);
  EXPECT_EQ(MakePciConfigAddress(0x1FF, 0x3F, 0xF), 0x80FFFF00u);
}

TEST_F(PciConfigTest, UpdateWritesOnlyWhenTheMaskedBitsDiffer) {
  struct Case {
    uint32_t before, value, mask, after;
    uint32_t writes;
  } cases[] = {
      {0x00005123, 0x2000, 0x7000, 0x00002123, 1},
      {0x0000A123, 0x2000, 0x7000, 0x0000A123, 0},
      {0x000051C3, 0x2020, 0x70E0, 0x00002123, 1},
      {0x00000001, 0, 0x1, 0x00000000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Put(0x60, c.before);
    function_.port_writes = 0;
    EXPECT_TRUE(UpdatePciConfigBits(0x5456, 0x6000, 0x60, c.value, c.mask));
    EXPECT_EQ(Get(0x60), c.after);
    EXPECT_EQ(function_.port_writes, c.writes);
  }
}

TEST_F(PciConfigTest, UpdateOfAnAbsentFunctionSucceedsAndAnUnopenedLibraryFails) {
  Put(0x68, 1);
  // Only the low byte of the offset reaches the access.
  EXPECT_TRUE(UpdatePciConfigBits(0x5456, 0x6000, 0x168, 0, 1));
  EXPECT_EQ(Get(0x68), 0u);
  Put(0x68, 1);
  function_.port_writes = 0;
  EXPECT_TRUE(UpdatePciConfigBits(0x5456, 0x6100, 0x68, 0, 1));  // no such function
  EXPECT_TRUE(UpdatePciConfigBits(0x10EE, 0x6000, 0x68, 0, 1));
  shimsim::use_pci_ports(false);  // the library as inside the driver
  EXPECT_FALSE(UpdatePciConfigBits(0x5456, 0x6000, 0x68, 0, 1));
  EXPECT_EQ(Get(0x68), 1u);
  EXPECT_EQ(function_.port_writes, 0u);
}

TEST_F(PciConfigTest, PortHelpersCheckTheIdentityFirst) {
  Put(0x60, 0xFFFF0000);
  // The write sends value & mask, unmerged, and compares the read-back under the mask.
  EXPECT_TRUE(WritePciConfigDword(0, 0, 0, 0x5456, 0x6000, 0x60, 0x2020, 0x70E0));
  EXPECT_EQ(Get(0x60), 0x00002020u);
  uint32_t value = 0;
  EXPECT_TRUE(ReadPciConfigDword(0, 0, 0, 0x5456, 0x6000, 0x60, &value, 0x7000));
  EXPECT_EQ(value, 0x2000u);
  // A mismatching identity or an absent function: false, nothing read or written.
  struct Case {
    uint16_t device, vendor_id, device_id;
  } refused[] = {{0, 0x10EE, 0x6000}, {0, 0x5456, 0x6400}, {5, 0x5456, 0x6000}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.device);
    function_.port_writes = 0;
    value = 7;
    EXPECT_FALSE(ReadPciConfigDword(0, c.device, 0, c.vendor_id, c.device_id, 0x60, &value, 0xFFFFFFFF));
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(WritePciConfigDword(0, c.device, 0, c.vendor_id, c.device_id, 0x60, 1, 0xFFFFFFFF));
    EXPECT_EQ(function_.port_writes, 0u);
  }
  // A register that does not take the write fails the read-back.
  EXPECT_FALSE(WritePciConfigDword(0, 0, 0, 0x5456, 0x6000, 0x2C, 0x1234, 0xFFFF));
}

// The interface operations whose default body answers FALSE without looking at anything.
TEST(DefaultBodies, EachAnswersFalse) {
  CBoardSupport board;
  CCardCommands commands(nullptr, nullptr);
  CCardComponent component;
  CVideoDecoderChip decoder(static_cast<CGpioIicMaster*>(nullptr));
  uint32_t a = 7, b = 7;
  EqSettings eq{};
  struct Case {
    const char* name;
    uint32_t result;
  } cases[] = {
      {"AlwaysFalse", AlwaysFalse(&board)},
      {"OpenCardFinish", board.OpenCardFinish()},
      {"SetOutputSyncType", board.SetOutputSyncType(1, 1)},
      {"GetOutputSyncType", board.GetOutputSyncType(&a, &b, 1)},
      {"ReservedFunction157", board.ReservedFunction157(&a)},
      {"ReservedFunction199", board.ReservedFunction199(&a)},
      {"ReservedFunction200", board.ReservedFunction200(&a)},
      {"BoardFunction224", board.BoardFunction224(&a)},
      {"BoardFunction225", board.BoardFunction225(1, 2, 3)},
      {"RegTest", component.RegTest()},
      {"WriteRegister", component.WriteRegister(1, 2)},
      {"ExecuteCardParam", commands.ExecuteCardParam(&a)},
      {"SetEq", decoder.SetEq(&eq)},
      {"GetEq", decoder.GetEq(&eq)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0u) << c.name;
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 7u);
}

}  // namespace
