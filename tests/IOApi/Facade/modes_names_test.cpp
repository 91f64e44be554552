// The video-mode table with the detected mode and the mode helpers, and the name tables.
#include <gmock/gmock.h>

#include <string>

#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;

using ModesTest = FacadeTest;

// The fields are filled by position, so their order must match the rows below. The mode number
// only selects a row; ExpectRecord does not compare it.
struct Mode {
  uint32_t mode, width, height;
  float rate;
  uint32_t period, interlaced, is1001;
};

const Mode kExpectedModes[] = {
    {0, 720, 480, 29.97f, 333667, 1, 1},    {1, 720, 576, 25.0f, 400000, 1, 0},
    {2, 720, 576, 50.0f, 200000, 0, 0},     {3, 720, 480, 60.0f, 166667, 0, 0},
    {9, 1280, 720, 23.98f, 417014, 0, 1},   {10, 1280, 720, 24.0f, 416667, 0, 0},
    {11, 1280, 720, 25.0f, 400000, 0, 0},   {12, 1280, 720, 30.0f, 333333, 0, 0},
    {13, 1280, 720, 29.97f, 333667, 0, 1},  {14, 1280, 720, 50.0f, 200000, 0, 0},
    {15, 1280, 720, 60.0f, 166667, 0, 0},   {16, 1280, 720, 59.94f, 166833, 0, 1},
    {30, 1920, 1080, 25.0f, 400000, 0, 0},  {31, 1920, 1080, 25.0f, 400000, 1, 0},
    {32, 1920, 1080, 30.0f, 333333, 1, 0},  {33, 1920, 1080, 29.97f, 333667, 1, 1},
    {34, 1920, 1080, 30.0f, 333333, 0, 0},  {35, 1920, 1080, 29.97f, 333667, 0, 1},
    {36, 1920, 1080, 24.0f, 416667, 0, 0},  {37, 1920, 1080, 23.98f, 417014, 0, 1},
    {42, 1920, 1080, 50.0f, 200000, 0, 0},  {43, 1920, 1080, 59.94f, 166833, 0, 1},
    {44, 1920, 1080, 60.0f, 166667, 0, 0},  {45, 2048, 1080, 24.0f, 416667, 0, 0},
    {46, 2048, 1080, 23.98f, 417014, 0, 1}, {89, 1024, 768, 75.0f, 133333, 0, 0},
    {90, 640, 480, 60.0f, 166667, 0, 0},    {91, 960, 540, 60.0f, 166667, 0, 0},
    {100, 800, 600, 60.0f, 166667, 0, 0},   {101, 1024, 768, 60.0f, 166667, 0, 0},
    {102, 1280, 768, 60.0f, 166667, 0, 0},  {103, 1280, 1024, 60.0f, 166667, 0, 0},
    {104, 1280, 960, 60.0f, 166667, 0, 0},  {105, 1360, 768, 60.0f, 166667, 0, 0},
    {106, 1366, 768, 60.0f, 166667, 0, 0},  {107, 1600, 1200, 60.0f, 166667, 0, 0},
    {108, 1400, 1050, 60.0f, 166667, 0, 0}, {109, 1280, 800, 60.0f, 166667, 0, 0},
    {110, 1440, 900, 60.0f, 166667, 0, 0},  {111, 1920, 1035, 60.0f, 166667, 0, 0},
    {112, 1680, 1050, 60.0f, 166667, 0, 0}, {114, 1440, 1080, 60.0f, 166667, 0, 0},
    {115, 1920, 1200, 60.0f, 166667, 0, 0}, {116, 1600, 900, 60.0f, 166667, 0, 0},
};
// What the caller's record holds after the table refuses a mode. The leading 0 is a filler, since
// the mode number is not compared.
const Mode kDefault = {0, 1920, 1080, 25.0f, 400000, 1, 0};

// Leaves not_sd_television out on purpose of its callers: the table route does not write that
// word, so they check it themselves where it matters.
void ExpectRecord(const VideoModeInfo& info, const Mode& m) {
  EXPECT_EQ(info.width, m.width);
  EXPECT_EQ(info.height, m.height);
  EXPECT_EQ(info.frame_rate, m.rate);  // exact
  EXPECT_EQ(info.frame_period, m.period);
  EXPECT_EQ(info.interlaced, m.interlaced);
  EXPECT_EQ(info.is_1001, m.is1001);
}

// Walks the numbers 0 to 130, so that gaps in the table are tested as well as its rows.
TEST_F(ModesTest, EveryRowOfTheTable) {
  CIoAPI* api = new CIoAPI(0x6100, 0);
  EXPECT_EQ(std::size(kExpectedModes), 44u);
  uint32_t listed = 0;
  for (uint32_t mode = 0; mode <= 130; ++mode) {
    // Mode 120 is measured on the board instead of being looked up; DetectedModeIsMeasured covers
    // it.
    if (mode == 120) continue;
    SCOPED_TRACE(mode);
    VideoModeInfo info;
    // A marker set before each call, to show afterwards that the lookup did not write this word.
    info.not_sd_television = 0xABCD;
    const Mode* row = nullptr;
    for (const Mode& m : kExpectedModes)
      if (m.mode == mode) row = &m;
    // A refused mode still fills the record with the default, so callers that ignore the result
    // see 1920x1080 at 25 and not leftover data.
    EXPECT_EQ(api->GetVideoModeInfo(mode, 0, &info), row ? IOAPI_OK : IOAPI_ERROR_PARAM);
    ExpectRecord(info, row ? *row : kDefault);
    EXPECT_EQ(info.not_sd_television, 0xABCDu);  // the seventh word is left alone
    // Adds 1 for each mode that has a row. The total reaches 44 only if the expected rows carry
    // distinct numbers that the loop visits; a duplicate or a number above 130 would leave it
    // short.
    listed += row != nullptr;
  }
  EXPECT_EQ(listed, 44u);
  EXPECT_TRUE(Calls().empty());
  delete api;
}

// Shows which source answers for each card type, by asking for a mode only one of them accepts.
TEST_F(ModesTest, A7TypesAskTheirBoardSupportEveryOtherTypeTheTable) {
  std::vector<uint32_t> types = RegisteredTypes();
  types.push_back(0x0010);
  types.push_back(0xFFFF);
  for (uint32_t type : types) {
    SCOPED_TRACE(::testing::Message() << std::hex << type);
    CIoAPI* api = new CIoAPI(type, 0);
    Calls().clear();
    VideoModeInfo info;
    // Mode 113 has no row in the table, so the table route must fail, while the fake board of an
    // A7 type answers it. The result alone thus tells the two routes apart.
    EXPECT_EQ(api->GetVideoModeInfo(113, 3, &info), IsAioCardType(type) ? IOAPI_OK : IOAPI_ERROR_PARAM);
    if (IsAioCardType(type)) {
      EXPECT_THAT(Calls(), ElementsAre("BoardGetVideoModeInfo(113,3)"));
      // 111 and 7 come from the fake board. Unlike the table route, this one does fill the seventh
      // word.
      EXPECT_EQ(info.width, 111u);
      EXPECT_EQ(info.not_sd_television, 7u);
      AsFake(api->GetCardObject())->hasBoard = false;
      // Mode 13 is in the table, yet an A7 card without board support fails. There is no fallback
      // from the board to the table.
      EXPECT_EQ(api->GetVideoModeInfo(13, 0, &info), IOAPI_ERROR_CARD_TYPE);
    } else {
      EXPECT_TRUE(Calls().empty());
      ExpectRecord(info, kDefault);
    }
    delete api;
  }
}

// Mode 120 takes its size and rate from the signal on an input. The steps share one card and one
// record, so values from an earlier step would show if a later call did not refill them.
TEST_F(ModesTest, DetectedModeIsMeasured) {
  CIoAPI* api = new CIoAPI(0x6300, 0);
  api->m_pCardDescription->channelCount = 2;
  // Index 1 holds channel number 3. The caller passes the index and the board is asked for the
  // number, hence GetInputVideoFormat(3).
  api->m_pCardDescription->channels[1].channelNumber = 3;
  FakeBoardSupport& board = AsFake(api->GetCardObject())->board;
  Calls().clear();
  VideoModeInfo info;
  EXPECT_EQ(api->GetVideoModeInfo(120, 1, &info), IOAPI_OK);
  // The period is 166666 here and 166667 in the table: it is computed from the measured rate by a
  // division that drops the remainder of 10,000,000 / 60.
  ExpectRecord(info, {120, 1280, 720, 60.0f, 166666, 0, 0});
  EXPECT_THAT(Calls(), ElementsAre("GetInputVideoFormat(3)"));
  board.measuredRate = 50;
  EXPECT_EQ(api->GetVideoModeInfo(120, 1, &info), IOAPI_OK);
  EXPECT_EQ(info.frame_period, 200000u);
  // A measured rate of 0 must not be used as a divisor; the period becomes 0 and the call still
  // succeeds.
  board.measuredRate = 0;
  EXPECT_EQ(api->GetVideoModeInfo(120, 1, &info), IOAPI_OK);
  EXPECT_EQ(info.frame_period, 0u);
  EXPECT_EQ(info.frame_rate, 0.0f);
  // A failed measurement keeps the prefilled record.
  board.measured = false;
  EXPECT_EQ(api->GetVideoModeInfo(120, 1, &info), IOAPI_ERROR_PARAM);
  ExpectRecord(info, {120, 1920, 1080, 25.0f, 166667, 1, 0});
  // A channel outside the description, and no board support.
  board.measured = true;
  Calls().clear();
  // With two channels, index 2 is the first one outside. The check comes before the measurement,
  // so the board is not asked.
  EXPECT_EQ(api->GetVideoModeInfo(120, 2, &info), IOAPI_ERROR_PARAM);
  EXPECT_TRUE(Calls().empty());
  AsFake(api->GetCardObject())->hasBoard = false;
  // The record is filled before the board support is looked up, so it holds the prefilled values
  // even with this error.
  EXPECT_EQ(api->GetVideoModeInfo(120, 1, &info), IOAPI_ERROR_CARD_TYPE);
  ExpectRecord(info, {120, 1920, 1080, 25.0f, 166667, 1, 0});
  delete api;
}

// GetModeFrameSize is a rule of its own, separate from the table. The cases sit at the edges of
// the range 10 to 16, which gives 1280x720; 9 and 17 on either side give 1920x1080. Mode 2 is
// 720x576 in the table but 1920x1080 here, so the two must not be swapped for each other.
TEST(ModeHelpersTest, FrameSizeAndScan) {
  struct Case {
    uint32_t mode, width, height;
  } cases[] = {{0, 720, 480},   {1, 720, 576},   {2, 1920, 1080},  {9, 1920, 1080},  {10, 1280, 720},
               {13, 1280, 720}, {16, 1280, 720}, {17, 1920, 1080}, {35, 1920, 1080}, {120, 1920, 1080}};
  for (const Case& c : cases) {
    uint32_t w = 0;
    uint32_t h = 0;
    GetModeFrameSize(c.mode, &w, &h);
    EXPECT_EQ(w, c.width) << c.mode;
    EXPECT_EQ(h, c.height) << c.mode;
  }
  // The five interlaced numbers are the same ones the table above flags. Mode 120 counts as not
  // interlaced here, whatever the input carries.
  for (uint32_t mode = 0; mode <= 121; ++mode)
    EXPECT_EQ(IsInterlacedMode(mode), (mode == 0 || mode == 1 || mode == 31 || mode == 32 || mode == 33) ? 1u : 0u)
        << mode;
}

// The fallback text is compared letter for letter, so its spelling is part of the behaviour.
// Numbers next to a known one are tried too: mode 119 has a name and 120 has none.
TEST(NameTablesTest, Lookups) {
  EXPECT_STREQ(CIoAPI::GetCardTypeName(0x7120), "Unknow");
  EXPECT_STREQ(CIoAPI::GetCardTypeName(0x0010), "Virtual");
  EXPECT_STREQ(CIoAPI::GetCardTypeName(0x5000), "Px5000Io");
  EXPECT_STREQ(CIoAPI::GetCardTypeName(0x6500), "Plivex DUO");
  EXPECT_STREQ(CIoAPI::GetVideoModeName(13), "HD 720p 29.74");
  EXPECT_STREQ(CIoAPI::GetVideoModeName(119), "1360*768 75");
  EXPECT_STREQ(CIoAPI::GetVideoModeName(120), "Unknow");
  EXPECT_STREQ(CIoAPI::GetSyncSourceName(128), "Internal");
  EXPECT_STREQ(CIoAPI::GetAudioSourceName(48), "RCA2");
  EXPECT_STREQ(CIoAPI::GetVideoSourceName(33), "VGA");
  EXPECT_STREQ(CIoAPI::GetVideoSourceName(3), "Unknow");
  EXPECT_STREQ(CIoAPI::GetEmptyName(0xFFFFFFFF), "");
  EXPECT_STREQ(CIoAPI::GetEmptyName(0), "Unknow");
  // The first row with the id; none at all past the count given.
  const IdNameEntry rows[] = {{1, "a"}, {1, "b"}, {2, "c"}};
  EXPECT_STREQ(LookupIdName(1, rows, 3), "a");
  EXPECT_STREQ(LookupIdName(2, rows, 2), "Unknow");
}

TEST_F(ModesTest, ModelNames) {
  struct Case {
    uint32_t type;
    std::u16string name;
  } cases[] = {{0x5024, u"Ru5000ZU"},        {0x5600, u"Unknown Type"},        {0x5000, u"Px5000"},
               {0x6500, u"Plivex Duo"},      {0x7170, u"Plivex RA Revevo ZO"}, {0x0010, u"Virtual"},
               {0x70C0, u"Grabix Mini Pro"}, {0xFFFF, u"Unknown Type"}};
  // One object serves every case, because the name is looked up from m_uiCardType at the time of
  // the call and no card of that type has to exist.
  CIoAPI* api = new CIoAPI(0xFFFF, 0);
  for (const Case& c : cases) {
    api->m_uiCardType = c.type;
    const WCHAR* name = nullptr;
    EXPECT_EQ(api->GetCardModelName(&name), 0u);
    // Has to stop the test, since the next line builds a string from the pointer and must not do
    // so from null.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), c.name) << std::hex << c.type;
  }
  // Puts back the type the object was built with before it is destroyed. The last case already
  // sets this value, so the line matters only if the cases are reordered.
  api->m_uiCardType = 0xFFFF;
  delete api;
}

}  // namespace
}  // namespace facadetest
