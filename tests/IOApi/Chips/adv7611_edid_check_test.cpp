// The EDID a source reads after each loader, checked by the independent parser edid-decode. Its
// findings must be exactly those that follow from the images' fixed fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "CardSim/Chips/Adv7611.h"
#include "IOApi/Chips/CAdv7611.h"
#include "tests/IOApi/Chips/chip_bus_fixture.h"

namespace {

std::string RunEdidDecode(const std::array<uint8_t, 256>& edid) {
  const std::string path = "/tmp/plivex_edid_" + std::to_string(getpid()) + ".bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return {};
  std::fwrite(edid.data(), 1, edid.size(), f);
  std::fclose(f);
  std::string out;
  if (FILE* p = popen(("edid-decode --check " + path + " 2>&1").c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  std::remove(path.c_str());
  return out;
}

// The finding lines: the indented lines after "Warnings:" and "Failures:" that are not section
// headings ("Block n, ...:" or "EDID:").
std::set<std::string> Findings(const std::string& text) {
  std::set<std::string> found;
  bool in = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == "Warnings:" || line == "Failures:") {
      in = true;
    } else if (line.rfind("EDID conformity", 0) == 0) {
      in = false;
    } else if (in && line.rfind("  ", 0) == 0) {
      found.insert(line.substr(line.find_first_not_of(' ')));
    }
  }
  return found;
}

// The lines of `text` from the first that starts with `heading` (after its indentation) up to the
// next line indented no deeper than it, each without its indentation.
std::vector<std::string> Section(const std::string& text, const std::string& heading) {
  std::vector<std::string> lines;
  size_t at = 0;
  size_t depth = std::string::npos;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    if (depth == std::string::npos) {
      if (line.compare(indent, heading.size(), heading) == 0) depth = indent;
      continue;
    }
    if (indent <= depth) break;
    lines.push_back(line.substr(indent));
  }
  return lines;
}

// The VIC numbers of the video data block, in order.
std::vector<int> Vics(const std::string& text) {
  std::vector<int> vics;
  for (const std::string& line : Section(text, "Video Data Block:")) {
    int vic = 0;
    if (std::sscanf(line.c_str(), "VIC %d:", &vic) == 1) vics.push_back(vic);
  }
  return vics;
}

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
