// Video input queries of the facade that the capture filters use: the channel's source, its lock
// status, its video mode and the mode's geometry, and the picture controls of a source. A7 cards
// answer through their board support, the virtual card through its own card object; other card
// types answer IOAPI_ERROR_NOT_SUPPORTED and leave the output untouched.
#include "IOApi/BoardSupport/CBoardSupport.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/CVirtualCard.h"

namespace iosdk {

namespace {

struct ModeRow {
  uint32_t mode, width, height, period, interlaced, is_1001;
};

// Geometry and frame period of the SDK video modes.
constexpr ModeRow kModes[] = {
    {0, 720, 480, 333667, 1, 1},     {1, 720, 576, 400000, 1, 0},     {2, 720, 576, 200000, 0, 0},
    {3, 720, 480, 166667, 0, 0},     {10, 1280, 720, 416667, 0, 0},   {11, 1280, 720, 400000, 0, 0},
    {12, 1280, 720, 333333, 0, 0},   {13, 1280, 720, 333667, 0, 1},   {14, 1280, 720, 200000, 0, 0},
    {15, 1280, 720, 166667, 0, 0},   {16, 1280, 720, 166834, 0, 1},   {17, 160, 144, 400000, 0, 0},
    {18, 176, 120, 333667, 0, 1},    {19, 176, 144, 400000, 0, 0},    {20, 320, 240, 333667, 0, 1},
    {21, 352, 240, 333667, 0, 1},    {22, 352, 288, 400000, 0, 0},    {23, 384, 288, 400000, 0, 0},
    {24, 512, 384, 333667, 0, 1},    {25, 720, 288, 400000, 0, 0},    {26, 704, 576, 400000, 1, 0},
    {27, 704, 480, 333667, 1, 1},    {28, 768, 576, 400000, 1, 0},    {29, 856, 480, 333667, 1, 1},
    {30, 1920, 1080, 400000, 1, 0},  {31, 1920, 1080, 400000, 1, 0},  {32, 1920, 1080, 333333, 1, 0},
    {33, 1920, 1080, 333667, 1, 1},  {34, 1920, 1080, 333333, 0, 0},  {35, 1920, 1080, 333667, 0, 1},
    {36, 1920, 1080, 416667, 0, 0},  {37, 1920, 1080, 417083, 0, 1},  {42, 1920, 1080, 200000, 0, 0},
    {43, 1920, 1080, 166834, 0, 1},  {44, 1920, 1080, 166667, 0, 0},  {45, 2048, 1080, 416667, 0, 0},
    {46, 2048, 1080, 417083, 0, 1},  {88, 1920, 1080, 200000, 0, 0},  {90, 640, 480, 166667, 0, 0},
    {91, 960, 540, 166667, 0, 0},    {100, 800, 600, 166667, 0, 0},   {101, 1024, 768, 166667, 0, 0},
    {102, 1280, 768, 166667, 0, 0},  {103, 1280, 1024, 166667, 0, 0}, {104, 1280, 960, 166667, 0, 0},
    {105, 1360, 768, 166667, 0, 0},  {106, 1366, 768, 166667, 0, 0},  {107, 1600, 1200, 166667, 0, 0},
    {109, 1280, 800, 166667, 0, 0},  {110, 1440, 900, 166667, 0, 0},  {112, 1680, 1050, 166667, 0, 0},
    {113, 1440, 1050, 166667, 0, 0}, {114, 1440, 1080, 166667, 0, 0}, {115, 1920, 1200, 166667, 0, 0},
    {116, 1600, 900, 166667, 0, 0},
};

}  // namespace

uint32_t CIoAPI::Io_GetVideoSource(uint32_t uiChannel, uint32_t* source) {
  if (!source) return IOAPI_ERROR_PARAM;
  CBoardSupport* board = nullptr;
  uint32_t hw = 0;
  const uint32_t early = ChannelBoardRoute(uiChannel, true, &board, &hw);
  if (early != IOAPI_OK) return IOAPI_ERROR_NOT_SUPPORTED;
  return board->GetVideoSource(hw, source) ? IOAPI_OK : IOAPI_ERROR_FAILED;
}

uint32_t CIoAPI::Io_GetChannelInputStatus(uint32_t source, uint32_t uiChannel, uint32_t* status) {
  if (!status) return IOAPI_ERROR_PARAM;
  CBoardSupport* board = nullptr;
  uint32_t hw = 0;
  const uint32_t early = ChannelBoardRoute(uiChannel, true, &board, &hw);
  if (early != IOAPI_OK) return IOAPI_ERROR_NOT_SUPPORTED;
  return board->GetVideoInputStatus(source, status) ? IOAPI_OK : IOAPI_ERROR_FAILED;
}

uint32_t CIoAPI::Io_GetVideoMode(uint32_t* puiMode, uint32_t uiChannel) {
  if (!puiMode) return IOAPI_ERROR_PARAM;
  if (Traits().m_family == kFamilyVirtual) {
    CVirtualCard* card = GetVirtualCardObject();
    if (!card) return IOAPI_ERROR_NO_CARD;
    return card->GetVideoMode(puiMode) ? IOAPI_OK : IOAPI_ERROR_FAILED;
  }
  CBoardSupport* board = nullptr;
  uint32_t hw = 0;
  const uint32_t early = ChannelBoardRoute(uiChannel, true, &board, &hw);
  if (early != IOAPI_OK) return IOAPI_ERROR_NOT_SUPPORTED;
  return board->GetCapVideoMode(puiMode, hw) ? IOAPI_OK : IOAPI_ERROR_FAILED;
}

uint32_t CIoAPI::GetVideoModeInfo(uint32_t mode, uint32_t uiChannel, VideoModeInfo* info) {
  (void)uiChannel;
  if (!info) return IOAPI_ERROR_PARAM;
  for (const ModeRow& row : kModes) {
    if (row.mode != mode) continue;
    info->width = row.width;
    info->height = row.height;
    info->frame_period = row.period;
    info->frame_rate = 10000000.0f / (float)row.period;
    info->interlaced = row.interlaced;
    info->is_1001 = row.is_1001;
    return IOAPI_OK;
  }
  info->width = 1920;
  info->height = 1080;
  info->frame_rate = 25.0f;
  info->frame_period = 400000;
  info->interlaced = 1;
  info->is_1001 = 0;
  return IOAPI_ERROR_PARAM;
}

uint32_t CIoAPI::Io_GetVideoInputBrightness(uint32_t, uint32_t*, uint32_t) { return IOAPI_ERROR_NOT_SUPPORTED; }
uint32_t CIoAPI::Io_GetVideoInputContrast(uint32_t, uint32_t*, uint32_t) { return IOAPI_ERROR_NOT_SUPPORTED; }
uint32_t CIoAPI::Io_GetVideoInputHue(uint32_t, uint32_t*, uint32_t) { return IOAPI_ERROR_NOT_SUPPORTED; }
uint32_t CIoAPI::Io_GetVideoInputSaturation(uint32_t, uint32_t*, uint32_t, uint32_t) {
  return IOAPI_ERROR_NOT_SUPPORTED;
}
uint32_t CIoAPI::Io_SetVideoInputBrightness(uint32_t, uint32_t, uint32_t) { return IOAPI_ERROR_NOT_SUPPORTED; }
uint32_t CIoAPI::Io_SetVideoInputContrast(uint32_t, uint32_t, uint32_t) { return IOAPI_ERROR_NOT_SUPPORTED; }
uint32_t CIoAPI::Io_SetVideoInputHue(uint32_t, uint32_t, uint32_t) { return IOAPI_ERROR_NOT_SUPPORTED; }
uint32_t CIoAPI::Io_SetVideoInputSaturation(uint32_t, uint32_t, uint32_t, uint32_t) {
  return IOAPI_ERROR_NOT_SUPPORTED;
}

}  // namespace iosdk
