// The video-mode table: a mode number's geometry, rate and period, with the detected mode (120)
// measured by the board support.
#include <iterator>

#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Facade/CIoAPI.h"

namespace iosdk {

namespace {

// Has no row in kModes; GetVideoModeInfo handles it before the table search.
constexpr uint32_t kDetectMode = 120;

struct ModeRow {
  uint32_t mode;
  uint32_t width;
  uint32_t height;
  float rate;
  uint32_t period;  // 100-ns units
  uint32_t interlaced;
  uint32_t is_1001;
};

// The 1000/1001 rates are the floats nearest 29.97, 23.98 and 59.94, their periods the truncated
// 10,000,000 / rate.
constexpr ModeRow kModes[] = {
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
// Stops the build when a row is added or dropped without updating the count. It does not notice a
// repeated mode number, and the search below would then use the first such row.
static_assert(std::size(kModes) == 44, "44 listed modes and the detected mode");

// The first six words of the record; the seventh stays as it was.
void Fill(VideoModeInfo* info, uint32_t width, uint32_t height, float rate, uint32_t period, uint32_t interlaced,
          uint32_t is1001) {
  info->width = width;
  info->height = height;
  info->frame_rate = rate;
  info->frame_period = period;
  info->interlaced = interlaced;
  info->is_1001 = is1001;
}

}  // namespace

// Takes one of three routes: A7 cards leave every mode to their board support, the detected mode
// is measured on the input, and the rest come from kModes. Only the last two go through Fill.
uint32_t CIoAPI::GetVideoModeInfo(uint32_t mode, uint32_t uiChannel, VideoModeInfo* info) {
  if (info == nullptr) return IOAPI_ERROR_PARAM;

  if (IsAioCardType(m_uiCardType)) {
    CBoardSupport* board = GetBoardSupportObject();
    if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
    // The return value is not examined, so on an A7 card IOAPI_OK says that the board support was
    // asked, not that it knew the mode.
    board->GetVideoModeInfo(mode, uiChannel, info);
    return IOAPI_OK;
  }

  if (mode == kDetectMode) {
    // Placeholder values that the caller is left with when the board support or the channel is
    // missing. A successful measurement replaces all of them except is_1001, which stays 0.
    Fill(info, 1920, 1080, 25.0f, 166667, 1, 0);
    CBoardSupport* board = GetBoardSupportObject();
    if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
    ChannelInfo record;
    if (!GetChannelTable().Get(uiChannel, &record)) return IOAPI_ERROR_PARAM;
    uint8_t rate = 0;
    if (board->GetInputVideoFormat(record.hardwareChannel, &info->width, &info->height, &rate, &info->interlaced) == 0)
      return IOAPI_ERROR_PARAM;
    info->frame_rate = static_cast<float>(rate);
    // Zero is kept out of the division and gives period 0. The cast truncates: rate 50 gives
    // 200000 and rate 60 gives 166666, one less than the 166667 in the table's 60 Hz rows. The
    // rate arrives as a whole number, so a detected mode never carries 59.94.
    info->frame_period = rate == 0 ? 0 : static_cast<uint32_t>(10000000.0f / info->frame_rate);
    return IOAPI_OK;
  }

  for (const ModeRow& row : kModes) {
    if (row.mode != mode) continue;
    Fill(info, row.width, row.height, row.rate, row.period, row.interlaced, row.is_1001);
    return IOAPI_OK;
  }
  // An unlisted mode, 4 for example, still fills the record with 1920x1080 interlaced at 25, so
  // the caller must go by the error code and not by the contents.
  Fill(info, 1920, 1080, 25.0f, 400000, 1, 0);
  return IOAPI_ERROR_PARAM;
}

}  // namespace iosdk
