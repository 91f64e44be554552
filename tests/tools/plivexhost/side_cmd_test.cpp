// The host program's side command: a register tool's requests to the side device of a simulated
// card, printed as the tool prints them.
#include "tools/plivexhost/side_cmd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "AVStreamDriver/Ks/mix_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/kernel_fixture.h"

namespace plivexhost {
namespace {

class SideCommand : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    driver_ = kssim::create_driver();
    ASSERT_EQ(DriverEntry(driver_, kssim::registry_path()), STATUS_SUCCESS);
    card_ = cardsim::BuildCard("virtual");
    ASSERT_TRUE(card_);
  }
  void TearDown() override {
    kssim::delete_driver(driver_);
    card_.reset();
    KernelTest::TearDown();
  }

  // Runs the command; its output, or "exit N" when it failed.
  std::string run(const std::vector<std::string>& args) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    cardsim::Card* card = card_.get();
    int result = run_side(
        driver_, [card](PDRIVER_OBJECT d, PKSDEVICE* device) { return kssim::add_device(d, device, &card->Pci()); },
        args, out);
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return result == 0 ? s : "exit " + std::to_string(result);
  }

  PDRIVER_OBJECT driver_ = nullptr;
  std::unique_ptr<cardsim::Card> card_;
};

TEST_F(SideCommand, ReadsWritesAndTellsTheVersion) {
  char version[16];
  std::snprintf(version, sizeof version, "0x%08X\n", (unsigned)card_->Config().fpga_version);
  EXPECT_EQ(run({"read", "0x600C"}), version);
  EXPECT_EQ(run({"version"}), "0x00010000\n");
  EXPECT_EQ(run({"write", "0x5000", "0x1234"}), "");
  EXPECT_EQ(card_->Registers().Peek(0x5000), 0x1234u);
}

TEST_F(SideCommand, RefusedRequestsAndBadArguments) {
  EXPECT_EQ(run({"read", "0x8000"}), "exit 1");      // outside the register window
  EXPECT_EQ(run({"write", "0x1030", "1"}), "exit 1");  // holds a host address
  EXPECT_EQ(run({"--index", "3", "version"}), "exit 1");  // no such device
  EXPECT_EQ(run({}), "exit 2");
  EXPECT_EQ(run({"read"}), "exit 2");
  EXPECT_EQ(run({"read", "0x12x"}), "exit 2");
  EXPECT_EQ(run({"poke", "1"}), "exit 2");
}

}  // namespace
}  // namespace plivexhost
