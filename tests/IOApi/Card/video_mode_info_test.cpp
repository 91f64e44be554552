#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "tests/IOApi/Card/board_support_fixture.h"

using iosdk::VideoModeInfo;

namespace {

struct Expected {
  uint32_t mode;
  uint32_t width, height;
  float rate;
  uint32_t period, interlaced, word5, word6;
  uint32_t result;
};

// The modes with a row; every other number up to 121 (and 255) gets the default record.
const std::vector<Expected> kRows = {
    {0, 720, 480, 29.97f, 333667, 1, 0, 0, 1},      {1, 720, 576, 25.0f, 400000, 1, 0, 0, 1},
    {2, 720, 576, 50.0f, 200000, 0, 0, 1, 1},       {3, 720, 480, 60.0f, 166667, 0, 0, 1, 1},
    {9, 1280, 720, 23.98f, 417014, 0, 1, 1, 1},     {10, 1280, 720, 24.0f, 416667, 0, 0, 1, 1},
    {11, 1280, 720, 25.0f, 400000, 0, 0, 1, 1},     {12, 1280, 720, 30.0f, 333333, 0, 0, 1, 1},
    {13, 1280, 720, 29.97f, 333667, 0, 1, 1, 1},    {14, 1280, 720, 50.0f, 200000, 0, 0, 1, 1},
    {15, 1280, 720, 60.0f, 166667, 0, 0, 1, 1},     {16, 1280, 720, 59.94f, 166833, 0, 1, 1, 1},
    {30, 1920, 1080, 25.0f, 400000, 0, 0, 1, 1},    {31, 1920, 1080, 25.0f, 400000, 1, 0, 1, 1},
    {32, 1920, 1080, 30.0f, 333333, 1, 0, 1, 1},    {33, 1920, 1080, 29.97f, 333667, 1, 1, 1, 1},
    {34, 1920, 1080, 30.0f, 333333, 0, 0, 1, 1},    {35, 1920, 1080, 29.97f, 333667, 0, 1, 1, 1},
    {36, 1920, 1080, 24.0f, 416667, 0, 0, 1, 1},    {37, 1920, 1080, 23.98f, 417014, 0, 1, 1, 1},
    {42, 1920, 1080, 50.0f, 200000, 0, 0, 1, 1},    {43, 1920, 1080, 59.94f, 166833, 0, 1, 1, 1},
    {44, 1920, 1080, 60.0f, 166667, 0, 0, 1, 1},    {45, 2048, 1080, 24.0f, 416667, 0, 0, 1, 1},
    {46, 2048, 1080, 23.98f, 417014, 0, 1, 1, 1},   {47, 800, 600, 25.0f, 400000, 1, 0, 1, 1},
    {88, 1280, 1024, 50.0f, 200000, 0, 0, 1, 1},    {89, 1024, 768, 75.0f, 133333, 0, 0, 1, 1},
    {90, 640, 480, 60.0f, 166667, 0, 0, 1, 1},      {91, 960, 540, 60.0f, 166667, 0, 0, 1, 1},
    {100, 800, 600, 60.0f, 166667, 0, 0, 1, 1},     {101, 1024, 768, 60.0f, 166667, 0, 0, 1, 1},
    {102, 1280, 768, 60.0f, 166667, 0, 0, 1, 1},    {103, 1280, 1024, 60.0f, 166667, 0, 0, 1, 1},
    {104, 1280, 960, 60.0f, 166667, 0, 0, 1, 1},    {105, 1360, 768, 60.0f, 166667, 0, 0, 1, 1},
    {106, 1366, 768, 60.0f, 166667, 0, 0, 1, 1},    {107, 1600, 1200, 60.0f, 166667, 0, 0, 1, 1},
    {108, 1400, 1050, 60.0f, 166667, 0, 0, 1, 1},   {109, 1280, 800, 60.0f, 166667, 0, 0, 1, 1},
    {110, 1440, 900, 60.0f, 166667, 0, 0, 1, 1},    {111, 1920, 1035, 60.0f, 166667, 0, 0, 1, 1},
    {112, 1680, 1050, 60.0f, 166667, 0, 0, 1, 1},   {114, 1440, 1080, 60.0f, 166667, 0, 0, 1, 1},
    {115, 1920, 1200, 60.0f, 166667, 0, 0, 1, 1},   {116, 1600, 900, 60.0f, 166667, 0, 0, 1, 1},
    {117, 1368, 768, 75.0f, 133333, 0, 0, 1, 1},    {118, 1366, 768, 75.0f, 133333, 0, 0, 1, 1},
    {119, 1360, 768, 75.0f, 133333, 0, 0, 1, 1},
};

Expected Default(uint32_t mode) { return {mode, 1920, 1080, 25.0f, 400000, 1, 0, 1, 0}; }

Expected ExpectedFor(uint32_t mode) {
  for (const Expected& e : kRows)
    if (e.mode == mode) return e;
  return Default(mode);
}

// Every word, the rate by bit pattern.
void ExpectWords(const VideoModeInfo& info, const Expected& e) {
  EXPECT_EQ(info.width, e.width);
  EXPECT_EQ(info.height, e.height);
  EXPECT_EQ(std::bit_cast<uint32_t>(info.frame_rate), std::bit_cast<uint32_t>(e.rate));
  EXPECT_EQ(info.frame_period, e.period);
  EXPECT_EQ(info.interlaced, e.interlaced);
  EXPECT_EQ(info.is_1001, e.word5);
  EXPECT_EQ(info.not_sd_television, e.word6);
}

// A record the operation must overwrite in full.
VideoModeInfo Garbage() {
  VideoModeInfo info;
  info.width = info.height = info.frame_period = info.interlaced = info.is_1001 = info.not_sd_television = 0xDEAD;
  info.frame_rate = -1.0f;
  return info;
}

using VideoModeInfoTest = bstest::BoardSupportTest;

TEST_F(VideoModeInfoTest, EveryModeOfTheTableAndTheModesWithoutARow) {
  std::vector<uint32_t> modes;
  for (uint32_t m = 0; m <= 121; ++m)
    if (m != 120) modes.push_back(m);
  modes.push_back(255);
  for (uint32_t mode : modes) {
    SCOPED_TRACE(mode);
    VideoModeInfo info = Garbage();
    const Expected e = ExpectedFor(mode);
    EXPECT_EQ(board->GetVideoModeInfo(mode, 0, &info), e.result);
    ExpectWords(info, e);
  }
}

TEST_F(VideoModeInfoTest, NamedRowsOfThePart) {
  VideoModeInfo info = Garbage();
  ASSERT_EQ(board->GetVideoModeInfo(119, 0, &info), 1u);
  EXPECT_EQ(info.width, 1360u);
  EXPECT_EQ(info.height, 768u);
  EXPECT_EQ(info.frame_rate, 75.0f);
  EXPECT_EQ(info.frame_period, 133333u);
  // The 1000/1001 rates are the floats nearest the decimals.
  ASSERT_EQ(board->GetVideoModeInfo(0, 0, &info), 1u);
  EXPECT_EQ(std::bit_cast<uint32_t>(info.frame_rate), 0x41EFC28Fu);  // 29.97f
  EXPECT_EQ(info.is_1001, 0u);
  ASSERT_EQ(board->GetVideoModeInfo(9, 0, &info), 1u);
  EXPECT_EQ(std::bit_cast<uint32_t>(info.frame_rate), 0x41BFD70Au);  // 23.98f
  ASSERT_EQ(board->GetVideoModeInfo(16, 0, &info), 1u);
  EXPECT_EQ(std::bit_cast<uint32_t>(info.frame_rate), 0x426FC28Fu);  // 59.94f
  // Only the two standard-definition television modes carry word 6 = 0.
  uint32_t zeros = 0;
  for (uint32_t m = 0; m < 120; ++m) {
    board->GetVideoModeInfo(m, 0, &info);
    zeros += info.not_sd_television == 0;
  }
  EXPECT_EQ(zeros, 2u);
}

TEST_F(VideoModeInfoTest, MeasuredModeTakesTheChannelsInputFormat) {
  VideoModeInfo info = Garbage();
  ASSERT_EQ(board->GetVideoModeInfo(120, 0, &info), 1u);
  ExpectWords(info, {120, 1920, 1080, 60.0f, 166666, 0, 0, 1, 1});

  board->m_auiInputWidth[2] = 720;
  board->m_auiInputHeight[2] = 576;
  board->m_aucInputRate[2] = 25;
  board->m_auiInputInterlaced[2] = 1;
  info = Garbage();
  ASSERT_EQ(board->GetVideoModeInfo(120, 2, &info), 1u);
  ExpectWords(info, {120, 720, 576, 25.0f, 400000, 1, 0, 1, 1});
}

TEST_F(VideoModeInfoTest, MeasuredModeWithoutAUsableMeasurement) {
  // No input format for channel 4: the default record, result 0.
  VideoModeInfo info = Garbage();
  EXPECT_EQ(board->GetVideoModeInfo(120, 4, &info), 0u);
  ExpectWords(info, Default(120));

  // A measured rate of 0: the measured raster with the default rate and period.
  board->m_auiInputWidth[1] = 1280;
  board->m_auiInputHeight[1] = 720;
  board->m_aucInputRate[1] = 0;
  info = Garbage();
  EXPECT_EQ(board->GetVideoModeInfo(120, 1, &info), 1u);
  ExpectWords(info, {120, 1280, 720, 25.0f, 400000, 0, 0, 1, 1});
}

TEST_F(VideoModeInfoTest, InputFormatAfterConstruction) {
  uint32_t w = 7, h = 7, i = 7;
  uint8_t r = 7;
  for (uint32_t ch = 0; ch < 4; ++ch) {
    ASSERT_EQ(board->GetInputVideoFormat(ch, &w, &h, &r, &i), 1u);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    EXPECT_EQ(r, 60u);
    EXPECT_EQ(i, 0u);
  }
  w = h = i = 7;
  EXPECT_EQ(board->GetInputVideoFormat(4, &w, &h, &r, &i), 0u);
  EXPECT_EQ(w, 7u);
}

}  // namespace
