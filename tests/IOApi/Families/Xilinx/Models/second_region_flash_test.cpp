// The Px6400 and Px6600 board supports' configuration image at flash offset 0x710000, reached
// through the SDK facade of a started simulated card: compared with and written from a buffer, one
// sector erased, the rest of the flash untouched, every failure logged with its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Families/Xilinx/Models/Px6400/CPx6400ioBoardSupport.h"
#include "IOApi/Families/Xilinx/Models/Px6600/CPx6600ioBoardSupport.h"
#include "tests/support/sim_card.h"

namespace {

constexpr uint32_t kRegion = 0x710000;

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
  return v;
}

// The four operations of one model, called on its board support.
struct Operations {
  uint32_t (*verify_file)(iosdk::CBoardSupport*, iosdk::CString);
  uint32_t (*verify_buffer)(iosdk::CBoardSupport*, uint8_t*, uint32_t);
  uint32_t (*program_file)(iosdk::CBoardSupport*, iosdk::CString);
  uint32_t (*program_buffer)(iosdk::CBoardSupport*, uint8_t*, uint32_t);
};

template <typename Board>
Operations OperationsOf() {
  return {[](iosdk::CBoardSupport* b, iosdk::CString f) { return static_cast<Board*>(b)->VerifyHexConfiguration(f); },
          [](iosdk::CBoardSupport* b, uint8_t* p, uint32_t n) {
            return static_cast<Board*>(b)->VerifyHexConfiguration(p, n);
          },
          [](iosdk::CBoardSupport* b, iosdk::CString f) { return static_cast<Board*>(b)->ProgramAndVerify(f); },
          [](iosdk::CBoardSupport* b, uint8_t* p, uint32_t n) { return static_cast<Board*>(b)->ProgramAndVerify(p, n); }};
}

struct ModelCase {
  uint32_t type;
  const char* name;
  Operations ops;
};

class SecondRegionFlash : public simcard::CardTest, public ::testing::WithParamInterface<ModelCase> {
 protected:
  void SetUp() override {
    simcard::CardTest::SetUp();
    iosdk::SdkLogger::SetSink([](void* self, const char* line) {
      static_cast<SecondRegionFlash*>(self)->lines_.push_back(line);
    }, this);
  }
  void TearDown() override {
    iosdk::SdkLogger::SetSink(nullptr, nullptr);
    simcard::CardTest::TearDown();
  }
  bool Logged(const std::string& text) const {
    for (const std::string& l : lines_)
      if (l == text) return true;
    return false;
  }
  std::vector<std::string> lines_;
};

TEST_P(SecondRegionFlash, ImageIsComparedAndWrittenAt0x710000) {
  const ModelCase& m = GetParam();
  PKSDEVICE d = add_card(m.type);
  ASSERT_NE(d, nullptr);
  cardsim::SpiNorFlash& chip = *card_of(d)->Flash();
  iosdk::CBoardSupport* board = tolvane(d)->io_api->GetBoardSupportObject();
  ASSERT_NE(board, nullptr);
  auto* xilinx = static_cast<iosdk::CXilinxBoardSupport*>(board);
  ASSERT_NE(xilinx->m_pSpiFlash, nullptr);
  const std::string prefix = m.name;

  // A neighbour of the sector and the FPGA's own image, which nothing here may touch.
  chip.Load({0x5A}, kRegion - 1);
  chip.Load({0xA5}, 0);
  std::vector<uint8_t> image = Pattern(0x8000, 3);

  EXPECT_EQ(m.ops.verify_buffer(board, image.data(), static_cast<uint32_t>(image.size())), 0u) << "erased flash";
  EXPECT_TRUE(Logged(prefix + " VerifyHexConfiguration  Buffer Failed ")) << ::testing::PrintToString(lines_);
  lines_.clear();

  ASSERT_EQ(m.ops.program_buffer(board, image.data(), static_cast<uint32_t>(image.size())), 1u);
  EXPECT_TRUE(lines_.empty()) << ::testing::PrintToString(lines_);
  for (uint32_t i = 0; i < image.size(); i++) ASSERT_EQ(chip.Peek(kRegion + i), image[i]) << i;
  EXPECT_EQ(chip.Peek(kRegion + 0x8000), 0xFF);
  EXPECT_EQ(chip.Peek(kRegion - 1), 0x5A);
  EXPECT_EQ(chip.Peek(0), 0xA5) << "the FPGA's own image untouched";
  uint32_t offset = 0;
  xilinx->m_pSpiFlash->GetStartOffset(&offset);
  EXPECT_EQ(offset, kRegion) << "the start offset stays";
  EXPECT_EQ(m.ops.verify_buffer(board, image.data(), static_cast<uint32_t>(image.size())), 1u);

  // A second, shorter image written over the first: the sector is erased before the write.
  std::vector<uint8_t> second = Pattern(0x1000, 90);
  ASSERT_EQ(m.ops.program_buffer(board, second.data(), static_cast<uint32_t>(second.size())), 1u);
  for (uint32_t i = 0; i < second.size(); i++) ASSERT_EQ(chip.Peek(kRegion + i), second[i]) << i;
  EXPECT_EQ(chip.Peek(kRegion + 0x1000), 0xFF);
  EXPECT_EQ(m.ops.verify_buffer(board, image.data(), static_cast<uint32_t>(image.size())), 0u);

  // A byte that never programs fails the write's verify.
  lines_.clear();
  std::string error;
  ASSERT_TRUE(card_of(d)->SetFault("flash-stuck", "0x710100", &error)) << error;
  image[0x100] = 0x00;
  EXPECT_EQ(m.ops.program_buffer(board, image.data(), static_cast<uint32_t>(image.size())), 0u);
  EXPECT_TRUE(Logged(prefix + " ProgramAndVerify  Buffer Failed ")) << ::testing::PrintToString(lines_);

  // Inside the driver a file name holds no text: the file forms find no image, fail with their
  // texts and leave the flash as it was.
  const std::vector<uint8_t> before = chip.Bytes();
  EXPECT_EQ(m.ops.verify_file(board, iosdk::CString(u"image.bin")), 0u);
  EXPECT_TRUE(Logged(prefix + " VerifyHexConfiguration  FileName Failed ")) << ::testing::PrintToString(lines_);
  EXPECT_EQ(m.ops.program_file(board, iosdk::CString(u"image.bin")), 0u);
  EXPECT_TRUE(Logged(prefix + " ProgramAndVerify  FileName Failed ")) << ::testing::PrintToString(lines_);
  EXPECT_TRUE(chip.Bytes() == before);
  EXPECT_EQ(chip.Peek(0), 0xA5);
}

INSTANTIATE_TEST_SUITE_P(Models, SecondRegionFlash,
                         ::testing::Values(ModelCase{0x6400, "Px6400", OperationsOf<iosdk::CPx6400ioBoardSupport>()},
                                           ModelCase{0x6600, "Px6600", OperationsOf<iosdk::CPx6600ioBoardSupport>()}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

}  // namespace
