// plivexhost flash: the firmware tool programs, verifies and reads a simulated card's
// configuration flash through the driver's side device; --flash-image keeps the flash between
// runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AVStreamDriver/Ks/mix_device.h"
#include "tests/support/card_model_double.h"
#include "tests/tools/plivexhost/host_fixture.h"
#include "tools/plivexhost/host.h"

namespace plivexhost {
namespace {


std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 7 + 1 + (i >> 8));
  return v;
}

class FlashCommand : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    make_dir("plivexhost_flash", true);
  }
  int run(const std::vector<std::string>& args) { return run_host(args, DriverEntry); }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
};

// Program, then a later run verifies and reads back the same kept flash; a changed file fails
// the verify with the word's text.
TEST_F(FlashCommand, ProgramThenVerifyAndReadOnTheKeptFlash) {
  simcard::DoubleClass model(0x7080);
  const std::vector<uint8_t> image = Pattern(5000);
  Write("image.bin", image);
  const std::string kept = Path("flash.bin");

  ASSERT_EQ(run({"--card", "GrabixHDMI", "flash", "program", Path("image.bin"), "--flash-image", kept}), 0)
      << stderr_ << stdout_;
  EXPECT_TRUE(shows("program: 5000 bytes at 0x300000\n")) << stdout_;
  EXPECT_TRUE(shows("FPGA version 0x70449\n")) << stdout_;
  EXPECT_TRUE(shows("verifying   [########################################] 100%")) << stdout_;
  std::vector<uint8_t> flash = Read("flash.bin");
  ASSERT_EQ(flash.size(), 0x800000u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + 0x300000));
  EXPECT_EQ(flash[0], 0xFF);  // below the image base nothing was touched

  ASSERT_EQ(run({"--card", "GrabixHDMI", "flash", "verify", Path("image.bin"), "--flash-image", kept}), 0) << stderr_;
  ASSERT_EQ(run({"--card", "GrabixHDMI", "flash", "read", Path("back.bin"), "--flash-image", kept}), 0) << stderr_;
  EXPECT_TRUE(shows("read: 1488064 bytes at 0x300000\n")) << stdout_;
  std::vector<uint8_t> back = Read("back.bin");
  ASSERT_EQ(back.size(), 1488064u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
  EXPECT_EQ(back[5000], 0xFF);

  std::vector<uint8_t> changed = image;
  changed[0x101] ^= 0x40;
  Write("changed.bin", changed);
  EXPECT_EQ(run({"--card", "GrabixHDMI", "flash", "verify", Path("changed.bin"), "--flash-image", kept}), 1);
  EXPECT_TRUE(shows("SPI-地址0x300100")) << stdout_;
  EXPECT_NE(stderr_.find("plivexhost flash: verify failed"), std::string::npos) << stderr_;
}

// The Px6000 card programs through its own programmer class: the whole flash from 0.
TEST_F(FlashCommand, Px6000ProgramsAndVerifiesItsFlash) {
  simcard::DoubleClass model(0x6000);
  const std::vector<uint8_t> image = Pattern(0x10000);
  Write("image.bin", image);
  const std::string kept = Path("px6000.bin");
  ASSERT_EQ(run({"--card", "Px6000", "flash", "program", Path("image.bin"), "--flash-image", kept}), 0)
      << stderr_ << stdout_;
  ASSERT_EQ(run({"--card", "Px6000", "flash", "verify", Path("image.bin"), "--flash-image", kept}), 0)
      << stderr_ << stdout_;
  std::vector<uint8_t> flash = Read("px6000.bin");
  ASSERT_EQ(flash.size(), 0x800000u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
  EXPECT_EQ(flash[0x10000], 0xFF);
}

// An image one byte longer than the region from the image base to the second region is refused
// with the whole kept flash untouched; a file larger than any flash is refused before it is read.
TEST_F(FlashCommand, ImagesPastTheirRegionAreRefused) {
  simcard::DoubleClass model(0x7080);
  std::vector<uint8_t> flash(0x800000, 0xFF);
  flash[0] = 0x5B;
  flash[0x710000] = 0x5A;
  Write("flash.bin", flash);
  Write("image.bin", Pattern(0x410001));
  EXPECT_EQ(run({"--card", "GrabixHDMI", "flash", "program", Path("image.bin"), "--flash-image", Path("flash.bin")}),
            1);
  EXPECT_NE(stderr_.find("plivexhost flash: program failed"), std::string::npos) << stderr_;
  EXPECT_TRUE(Read("flash.bin") == flash);

  Write("huge.bin", {});
  std::filesystem::resize_file(Path("huge.bin"), 100u << 20);
  EXPECT_EQ(run({"--card", "GrabixHDMI", "flash", "program", Path("huge.bin")}), 1);
  EXPECT_NE(stderr_.find("is too large"), std::string::npos) << stderr_;
}

// The Px6400 and Px6600 place an image at 0x710000 through their board supports, the SDK opened
// in the tool: programmed, then verified on the kept flash with the rest untouched; a changed image
// fails the verify with the model's text; a card without the region and a read are refused.
TEST_F(FlashCommand, SecondRegionThroughTheBoardSupport) {
  const std::vector<uint8_t> image = Pattern(0x8000);
  Write("image.bin", image);
  std::vector<uint8_t> changed = image;
  changed[0x4001] ^= 0x10;
  Write("changed.bin", changed);
  for (const std::string card : {"Px6400", "Px6600"}) {
    SCOPED_TRACE(card);
    const std::string kept = Path(card + ".bin");
    ASSERT_EQ(run({"--card", card, "flash", "program", Path("image.bin"), "--second-region", "--flash-image", kept}), 0)
        << stderr_ << stdout_;
    EXPECT_TRUE(shows("program: 32768 bytes at 0x710000\n")) << stdout_;
    EXPECT_TRUE(shows("verifying   [########################################] 100%")) << stdout_;
    const std::vector<uint8_t> flash = Read(card + ".bin");
    ASSERT_EQ(flash.size(), 0x800000u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + 0x710000));
    EXPECT_EQ(flash[0x718000], 0xFF);
    EXPECT_EQ(flash[0x70FFFF], 0xFF);
    EXPECT_EQ(flash[0], 0xFF) << "the FPGA's own image untouched";

    ASSERT_EQ(run({"--card", card, "flash", "verify", Path("image.bin"), "--second-region", "--flash-image", kept}), 0)
        << stderr_ << stdout_;
    EXPECT_EQ(run({"--card", card, "flash", "verify", Path("changed.bin"), "--second-region", "--flash-image", kept}),
              1);
    EXPECT_TRUE(shows("SPI-地址0x714000")) << stdout_;
    EXPECT_TRUE(shows(card.substr(0, 6) + " VerifyHexConfiguration  Buffer Failed \n")) << stdout_;
    EXPECT_NE(stderr_.find("plivexhost flash: verify failed"), std::string::npos) << stderr_;
  }
  EXPECT_EQ(run({"--card", "Px6000", "flash", "verify", Path("image.bin"), "--second-region"}), 1);
  EXPECT_NE(stderr_.find("has no second configuration region"), std::string::npos) << stderr_;
  EXPECT_EQ(run({"--card", "Px6400", "flash", "read", Path("back.bin"), "--second-region"}), 2);
}

// The SDK's own lines (its trace of the open and close, the refused register offsets of its
// close) go to the driver's trace when the operation succeeds: stdout keeps the program's lines,
// and --trace shows them on stderr.
TEST_F(FlashCommand, TheSdksLinesOfASuccessGoToTheTrace) {
  Write("image.bin", Pattern(0x1000));
  for (const bool trace : {false, true}) {
    SCOPED_TRACE(trace ? "--trace" : "trace file");
    std::vector<std::string> args = {"--card", "Px6400", "flash", "program", Path("image.bin"), "--second-region"};
    if (trace) args.insert(args.begin(), "--trace");
    ASSERT_EQ(run(args), 0) << stderr_ << stdout_;
    EXPECT_TRUE(shows("program: 4096 bytes at 0x710000\n")) << stdout_;
    for (const char* line : {"Io_OpenCard bResult", "GetGeneralRegister failed!", "SetGeneralRegister failed!"}) {
      EXPECT_FALSE(shows(line)) << line << stdout_;
      const std::vector<uint8_t> file = Read("out/plivexhost.trace");
      const std::string where = trace ? stderr_ : std::string(file.begin(), file.end());
      EXPECT_NE(where.find(line), std::string::npos) << line;
    }
  }
}

// A failed operation says why, from the file and from what the flash holds and reports: an empty
// file, an image past its region, a flash that stays busy, a byte that does not program, a
// verify against other bytes (also at the second region, through the board support).
TEST_F(FlashCommand, AFailureSaysWhy) {
  const std::vector<uint8_t> image = Pattern(600);
  Write("image.bin", image);
  Write("empty.bin", {});
  Write("large.bin", Pattern(0x410001));
  char stuck[256];
  std::snprintf(stuck, sizeof stuck, "the flash holds 0xFF at 0x300010 where %s has 0x%02X (1 of 600 bytes differ)",
                Path("image.bin").c_str(), image[0x10]);
  char other[256];
  std::snprintf(other, sizeof other, "the flash holds 0xFF at 0x710000 where %s has 0x%02X", Path("image.bin").c_str(),
                image[0]);
  struct Case {
    std::vector<std::string> args;
    std::string says;
    std::string card = "GrabixHDMI";
  };
  const Case cases[] = {
      {{"flash", "program", Path("empty.bin")}, "program failed: " + Path("empty.bin") + " is empty: there is nothing "
                                                "to program\n"},
      {{"flash", "verify", Path("empty.bin")}, "verify failed: " + Path("empty.bin") + " is empty"},
      {{"flash", "program", Path("large.bin")},
       "program failed: the image (4259841 bytes) does not fit the 4259840 bytes the card SDK programs from "
       "0x300000\n"},
      {{"--fault", "flash-busy", "flash", "program", Path("image.bin")},
       "program failed while programming at 0 %: the flash stays busy (status bit 0 set) and ignored "},
      {{"--fault", "flash-stuck=0x300010", "flash", "program", Path("image.bin")},
       std::string("program failed while verifying at 2 %: ") + stuck +
           "; programming leaves bits at 1 it should clear\n"},
      {{"flash", "verify", Path("image.bin")},
       "verify failed while verifying at 0 %: the flash holds 0xFF at 0x300000 where " + Path("image.bin")},
      {{"flash", "verify", Path("image.bin"), "--second-region"}, std::string("verify failed while verifying at 0 %: ") + other,
       "Px6400"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--card", c.card};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(args), 1) << c.says;
    EXPECT_NE(stderr_.find("plivexhost flash: " + c.says), std::string::npos) << c.says << "\n" << stderr_;
  }
}

TEST_F(FlashCommand, AFlashFaultOrACardWithoutFlashExitsOne) {
  simcard::DoubleClass model(0x7080);
  Write("image.bin", Pattern(600));
  EXPECT_EQ(run({"--card", "GrabixHDMI", "--fault", "flash-stuck=0x300010", "flash", "program", Path("image.bin")}), 1);
  EXPECT_TRUE(shows("SPI-地址0x300010")) << stdout_;
  EXPECT_EQ(run({"--card", "GrabixHDMI", "flash", "program", Path("missing.bin")}), 1);
  EXPECT_NE(stderr_.find("cannot read"), std::string::npos) << stderr_;
  EXPECT_EQ(run({"--card", "virtual", "flash", "read", Path("back.bin")}), 1);
  EXPECT_NE(stderr_.find("has no configuration flash"), std::string::npos) << stderr_;
  EXPECT_EQ(run({"flash", "erase", Path("image.bin")}), 2);
}

}  // namespace
}  // namespace plivexhost
