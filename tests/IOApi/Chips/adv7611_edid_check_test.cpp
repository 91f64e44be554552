// The EDID a source reads after each loader, checked by the independent parser edid-decode. Its
// findings must be exactly those that follow from the images' fixed fields.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "CardSim/Chips/Adv7611.h"
#include "IOApi/Chips/CAdv7611.h"
#include "tests/IOApi/Chips/chip_bus_fixture.h"
#include "tests/IOApi/Chips/edid_check.h"

namespace {

using edidcheck::Findings;
using edidcheck::RunEdidDecode;
using edidcheck::Section;
using edidcheck::Vics;

class EdidCheckTest : public ChipBusTest {
 protected:
  void SetUp() override { bus_.Attach(&chip_); }
  cardsim::Adv7611 chip_;
};

TEST_F(EdidCheckTest, EachLoaderPresentsAConformingEdid) {
  // Findings that follow from the fixed fields: the range limits and image size of image A and
  // the range limits of image B against their listed timings, the listed data blocks without a
  // video capability block, and the native flags.
  const std::set<std::string> allowed_a = {
      "Basic Display Parameters & Features: Dubious maximum image size (12x9 is smaller than 10x10 cm).",
      "IT Video Formats are overscanned by default, but normally this should be underscanned.",
      "CTA-861: Multiple native progressive timings are defined.",
      "Missing VCDB, needed for Set Selectable RGB Quantization to avoid interop issues.",
      "Base EDID: Some timings are out of range of the Monitor Ranges:",
      "Horizontal Freq: 15.625 - 67.500 kHz (Monitor: 13.000 - 46.000 kHz)",
  };
  const std::set<std::string> allowed_b = {
      "IT Video Formats are overscanned by default, but normally this should be underscanned.",
      "CTA-861: Multiple native progressive timings are defined.",
      "Missing VCDB, needed for Set Selectable RGB Quantization to avoid interop issues.",
      "Base EDID: Some timings are out of range of the Monitor Ranges:",
      "Vertical Freq: 24.000 - 87.850 Hz (Monitor: 25.000 - 120.000 Hz)",
      "Maximum Clock: 193.250 MHz (Monitor: 170.000 MHz)",
  };
  const std::vector<int> vics_a = {2, 5, 4, 1, 16, 17, 20, 19, 31, 6, 21, 3, 18};
  const std::vector<int> vics_b = {1, 2, 3, 4, 5, 16, 17, 18, 19, 20, 31, 32, 33, 34, 6, 21};
  // Primaries and white point inside the visible colours.
  const std::vector<std::string> colours_a = {"Red  : 0.6396, 0.3398", "Green: 0.2998, 0.6904",
                                              "Blue : 0.1376, 0.0380", "White: 0.2822, 0.2968"};
  const std::vector<std::string> colours_b = {"Red  : 0.6396, 0.3300", "Green: 0.2998, 0.5996",
                                              "Blue : 0.1503, 0.0595", "White: 0.3125, 0.3291"};
  auto* rx = new iosdk::CAdv7611(nullptr, &a7_, 0, 0);
  rx->Initial();
  std::array<uint8_t, 256> stored{};
  for (size_t n = 0; n < 256; ++n) stored[n] = iosdk::CAdv7611::EdidTableB()[3 + 3 * n + 2];
  for (int loader = 0; loader < 3; ++loader) {
    if (loader == 0) rx->UpdateEdid(0x7000, 0x1234, 23, 10);
    if (loader == 1) rx->UpdateEdidEx(0x7000, 0x1234, 23, 10);
    if (loader == 2) rx->WriteEdidBuffer(stored.data(), 0x7000, 0x1234, 23, 10);
    std::array<uint8_t, 256> seen{};
    ASSERT_TRUE(chip_.SourceReadsEdid(&seen));
    const std::string out = RunEdidDecode(seen);
    ASSERT_NE(out.find("EDID conformity"), std::string::npos) << "edid-decode did not run:\n" << out;
    for (const char* expected : {"Manufacturer: TVL", "Model: 28672", "Serial Number: 4660",
                                 "Made in: week 10 of 2023", "Display Product Name: 'TVL-7000'",
                                 "Video Data Block:", "Vendor-Specific Data Block (HDMI), OUI 00-0C-03"})
      EXPECT_NE(out.find(expected), std::string::npos) << "loader " << loader << " lacks " << expected;
    EXPECT_EQ(Vics(out), loader == 0 ? vics_a : vics_b) << "loader " << loader;
    EXPECT_EQ(Section(out, "Color Characteristics:"), loader == 0 ? colours_a : colours_b) << "loader " << loader;
    const std::set<std::string>& allowed = loader == 0 ? allowed_a : allowed_b;
    for (const std::string& finding : Findings(out))
      EXPECT_TRUE(allowed.count(finding)) << "loader " << loader << ": " << finding;
  }
  delete rx;
}

}  // namespace
