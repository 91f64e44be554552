// The host program's side command: a register tool's requests to the side device of a simulated
// card, printed as the tool prints them.
#include "tools/plivexhost/side_cmd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "AVStreamDriver/Ks/mix_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/kernel_fixture.h"

namespace plivexhost {
namespace {

// Runs side requests end to end against a simulated card. The fixture loads the driver, builds the
// "virtual" card, then adds and starts a device on that card's PCI side. Each test passes tool
// arguments to run(), which parses them, sends the request and returns the printed text or a short
// failure word. Tests compare that text, the card's own registers or captured stderr.
class SideCommand : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    driver_ = kssim::create_driver();
    ASSERT_EQ(DriverEntry(driver_, kssim::registry_path()), STATUS_SUCCESS);
    card_ = cardsim::BuildCard("virtual");
    ASSERT_TRUE(card_);
    ASSERT_EQ(kssim::add_device(driver_, &device_, &card_->Pci()), STATUS_SUCCESS);
    ASSERT_EQ(kssim::start_device(device_), STATUS_SUCCESS);
  }
  void TearDown() override {
    // Null when SetUp stopped at an assertion before add_device, since gtest still calls TearDown
    // then. The device goes before its driver, and the card last, because the device was added
    // with a reference to the card's PCI side.
    if (device_) kssim::remove_device(device_);
    kssim::delete_driver(driver_);
    card_.reset();
    KernelTest::TearDown();
  }

  // Parses and sends; the output, "exit 1" when the request failed, "bad" for bad arguments.
  std::string run(const std::vector<std::string>& args) {
    SideRequest request;
    std::string error;
    if (parse_side_request(args, &request, &error) != Parse::kRun) return "bad";
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    int result = send_side_request(request, out);
    // open_memstream sets text and size only on a flush or close, so the stream must be closed
    // before the string is built. The buffer is malloc'd, hence the free.
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return result == 0 ? s : "exit " + std::to_string(result);
  }

  PDRIVER_OBJECT driver_ = nullptr;
  std::unique_ptr<cardsim::Card> card_;
  PKSDEVICE device_ = nullptr;
};

TEST_F(SideCommand, ReadsWritesAndTellsTheVersion) {
  // Ten characters of hex, a newline and the terminator take 12 of the 16 bytes.
  char version[16];
  std::snprintf(version, sizeof version, "0x%08X\n", (unsigned)card_->Config().fpga_version);
  EXPECT_EQ(run({"read", "0x600C"}), version);
  EXPECT_EQ(run({"version"}), "0x00010000\n");
  EXPECT_EQ(run({"--index", "0", "write", "0x5000", "0x1234"}), "");
  // Peeks at the card directly, so the check doesn't depend on the command's own read.
  EXPECT_EQ(card_->Registers().Peek(0x5000), 0x1234u);
}

// A refused request exits 1 with one line that gives the driver's status and says in words why.
TEST_F(SideCommand, RefusedRequestsAndBadArguments) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"read", "0x8000"},
       "request failed: 0xC000000D (invalid parameter), error 0: offset 0x8000 lies outside the register window "
       "0x1000-0x7FFF\n"},
      {{"read", "0x600D"},
       "request failed: 0xC000000D (invalid parameter), error 0: offset 0x600D is not 4-byte aligned (registers are "
       "32 bits wide)\n"},
      {{"write", "0x1030", "1"},
       "request failed: 0xC0000022 (access denied), error 0: tools do not write this register (it holds a bus address "
       "or drives the card's DMA)\n"},
      {{"--index", "3", "version"}, "cannot open \\\\.\\zEv6000_v100-3: 0xC0000034 (object name not found)\n"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.args[1]);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(r.args), "exit 1");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("plivexhost side: ") + r.says);
  }
  // Parsing stops these before anything is sent: no command, missing or malformed numbers, an
  // unknown verb, a surplus argument, an option without its value.
  for (auto args : std::vector<std::vector<std::string>>{
           {}, {"read"}, {"read", "0x12x"}, {"read", "-1"}, {"poke", "1"}, {"version", "1"}, {"--index"}}) {
    EXPECT_EQ(run(args), "bad");
  }
}

}  // namespace
}  // namespace plivexhost
