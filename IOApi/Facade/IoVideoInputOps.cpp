// Video input queries of the facade that the capture filters use: the channel's source, its lock
// status and its video mode. A7 cards answer through their board support, the virtual card through
// its own card object; other card types answer IOAPI_ERROR_NOT_SUPPORTED and leave the output
// untouched.
#include "IOApi/BoardSupport/CBoardSupport.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Facade/CVirtualCard.h"

namespace iosdk {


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

}  // namespace iosdk
