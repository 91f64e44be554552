// Chip-register access: the request goes to the A7 card's board support or to the command facade
// of the other card types, which update it in place.
#include "IOApi/BoardSupport/CBoardSupport.h"
#include "IOApi/Engines/CCardCommands.h"
#include "IOApi/Facade/CIoAPI.h"

namespace iosdk {

uint32_t CIoAPI::Io_ChipRegisterAccess(ChipRegisterRequest* pRequest, uint32_t uiCount) {
  if (pRequest == nullptr) return IOAPI_ERROR_PARAM;
  uint32_t answer = 0;
  if (IsAioCardType(m_uiCardType)) {
    CBoardSupport* board = GetBoardSupportObject();
    if (board == nullptr) return IOAPI_ERROR_CARD_TYPE;
    answer = board->ChipRegisterAccess(pRequest, uiCount);
  } else {
    CCardCommands* commands = GetCardCommandsObject();
    if (commands == nullptr) return IOAPI_ERROR_CARD_TYPE;
    answer = commands->ChipRegisterAccess(pRequest, uiCount);
  }
  return answer == 0 ? IOAPI_ERROR_FAILED : IOAPI_OK;
}

}  // namespace iosdk
