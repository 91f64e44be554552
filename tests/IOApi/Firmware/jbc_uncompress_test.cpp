#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"
#include "tests/support/jbc_assembler.h"
#include "tests/support/jbc_test_programmer.h"

using namespace iosdk;

class UncompressTest : public JbcTest {
 protected:
  uint32_t uncompress(const std::vector<uint8_t>& in, std::vector<uint8_t>* out, uint32_t room, int version = 1) {
    out->assign(room, 0xEE);
    return prog->UncompressJbc(in.data(), static_cast<uint32_t>(in.size()), out->data(), room, version);
  }
};

TEST_F(UncompressTest, LiteralsAndOverlappingBackReferences) {
  std::vector<uint8_t> out;
  ASSERT_EQ(uncompress({0x03, 0, 0, 0, 0x82, 0x84, 0x86, 0x00}, &out, 8), 3u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 3), "ABC");
  EXPECT_EQ(out[3], 0);  // output zeroed first
  ASSERT_EQ(uncompress({0x09, 0, 0, 0, 0x82, 0x84, 0x86, 0x6E, 0x00}, &out, 9), 9u);
  EXPECT_EQ(std::string(out.begin(), out.end()), "ABCABCABC");
  // A back-reference whose count passes L stops at L.
  ASSERT_EQ(uncompress({0x05, 0, 0, 0, 0x82, 0x84, 0x86, 0x6E, 0x00}, &out, 9), 5u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "ABCAB");
}

TEST_F(UncompressTest, LengthsAndBrokenStreams) {
  std::vector<uint8_t> out;
  EXPECT_EQ(uncompress({0, 0, 0, 0}, &out, 4), 0u);
  EXPECT_EQ(uncompress({0x09, 0, 0, 0, 0x82, 0x84, 0x86, 0x6E, 0x00}, &out, 8), 0u);  // L above room
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(uncompress({0x09, 0, 0, 0, 0x82, 0x84}, &out, 9), 0u);  // input runs out
  EXPECT_EQ(uncompress({0x09, 0, 0}, &out, 9), 0u);
  // After one literal group (i = 3) a 2-bit offset of 3 is fine, but a reference before the
  // first byte is not: flag 1 first, offset field 1 bit (i = 0 -> BitsRequired(0) = 1), value 1.
  EXPECT_EQ(uncompress({0x02, 0, 0, 0, 0x03, 0x02}, &out, 4), 0u);
}

TEST_F(UncompressTest, BitsRequired) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4096, 13}, {8191, 13}, {8192, 14}};
  for (auto [n, bits] : cases) EXPECT_EQ(CJbcProgrammer::BitsRequired(n), bits) << n;
}

TEST_F(UncompressTest, WindowIsWiderInFormat1) {
  // 9000 bytes: past 8192 produced bytes the offset field is 14 bits in format 1, 13 in format 2.
  std::vector<uint8_t> data(9000);
  uint32_t seed = 12345;
  for (size_t i = 0; i < data.size(); i++) {
    seed = seed * 1103515245u + 12345u;
    // Noise for the first 8192 bytes, then a short period that back-references repeat.
    data[i] = i < 8192 ? static_cast<uint8_t>(seed >> 16) : data[i - 100];
  }
  for (int format : {1, 2}) {
    std::vector<uint8_t> stream = jbctest::compress(data, format);
    std::vector<uint8_t> out;
    ASSERT_EQ(uncompress(stream, &out, 9000, format - 1), 9000u) << format;
    EXPECT_EQ(out, data) << format;
    // The other format's reader misreads the offsets and fails or differs.
    std::vector<uint8_t> other;
    uint32_t n = uncompress(stream, &other, 9000, 2 - format);
    EXPECT_TRUE(n != 9000u || other != data) << format;
  }
}
