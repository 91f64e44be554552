// FPGA version, relays, capabilities and the card-parameter dispatcher: the least the card open
// needs, over the command facade and the board support.
#include "IOApi/BoardSupport/CBoardSupport.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Engines/CCardCommands.h"

namespace iosdk {

// Answers version, relay, capability and card-parameter requests by forwarding them to the command
// facade or the board support and turning a nonzero answer into IOAPI_OK. The version comes from
// the command facade when there is one; the board support is asked only in its absence, not after
// a failure. Relays need the command facade, and settings access needs the board support.
uint32_t CIoAPI::Io_GetFpgaVersion(uint32_t* version) {
  if (CCardCommands* commands = GetCardCommandsObject())
    return commands->GetFpgaVersion(version) ? IOAPI_OK : IOAPI_ERROR_FAILED;
  if (CBoardSupport* board = GetBoardSupportObject())
    return board->GetFpgaVersion(version) ? IOAPI_OK : IOAPI_ERROR_FAILED;
  return IOAPI_ERROR_CARD_TYPE;
}

uint32_t CIoAPI::Io_SetVideoRelayMode(uint32_t relay, uint32_t mode) {
  CCardCommands* commands = GetCardCommandsObject();
  if (!commands) return IOAPI_ERROR_CARD_TYPE;
  return commands->SetVideoRelayMode(relay, mode) ? IOAPI_OK : IOAPI_ERROR_FAILED;
}

uint32_t CIoAPI::Io_SetAudioRelayMode(uint32_t relay, uint32_t mode) {
  CCardCommands* commands = GetCardCommandsObject();
  if (!commands) return IOAPI_ERROR_CARD_TYPE;
  return commands->SetAudioRelayMode(relay, mode) ? IOAPI_OK : IOAPI_ERROR_FAILED;
}

uint32_t CIoAPI::Io_IfSupportCapability1(uint32_t* flag) {
  if (!flag) return IOAPI_ERROR_PARAM;
  // Only an AIO type with a card object gets a written answer. For other types IOAPI_OK says that
  // a real or virtual card exists, and *flag keeps the caller's value.
  if (IsAioCardType(m_uiCardType) && GetCardObject()) {
    *flag = 1;
    return IOAPI_OK;
  }
  return GetCardObject() || GetVirtualCardObject() ? IOAPI_OK : IOAPI_ERROR_CARD_TYPE;
}

uint32_t CIoAPI::Io_IfSupportCapability2(uint32_t* flag) {
  if (!flag) return IOAPI_ERROR_PARAM;
  if (IsAioCardType(m_uiCardType) && GetCardObject()) {
    *flag = 0;
    return IOAPI_OK;
  }
  return GetCardObject() || GetVirtualCardObject() ? IOAPI_OK : IOAPI_ERROR_CARD_TYPE;
}

uint32_t CIoAPI::DispatchCardParam(IOAPI_CardParam* param) {
  if (!param) return IOAPI_ERROR_PARAM;
  const uint32_t cmd = param->Header.ulCmd;
  // Handled before the size and board checks, so a refresh succeeds with a short header or without
  // board support.
  if (cmd == IOAPI_CMD_REFRESH_SETTINGS) {
    // The settings store keeps no cache: nothing further is written.
    if (CBoardSupport* board = GetBoardSupportObject()) board->FlushSettingsCache();
    return IOAPI_OK;
  }
  if (param->Header.ulSize < 16) return IOAPI_ERROR_SIZE;
  CBoardSupport* board = GetBoardSupportObject();
  if (!board) return IOAPI_ERROR_CARD_TYPE;
  // Separates the two errors: command 99 or 126 is a bad parameter, while an unserved command from
  // 100 to 125 reaches the switch and fails.
  if (cmd < 100 || cmd > 125) return IOAPI_ERROR_PARAM;
  switch (cmd) {
    case IOAPI_CMD_WRITE_SETTINGS:
    case IOAPI_CMD_READ_SETTINGS: {
      // The full size is required before the channel, length and buffer are read, since 16 bytes
      // only satisfy the earlier check.
      if (param->Header.ulSize < IOAPI_CardParam::kSize) return IOAPI_ERROR_SIZE;
      uint8_t* data = param->buffer();
      if (!data || param->ulLength == 0) return IOAPI_ERROR_PARAM;
      uint32_t ok = cmd == IOAPI_CMD_WRITE_SETTINGS ? board->WriteSettingsBytes(param->ulChannel, data, param->ulLength)
                                                     : board->ReadSettingsBytes(param->ulChannel, data, param->ulLength);
      return ok ? IOAPI_OK : IOAPI_ERROR_FAILED;
    }
    case IOAPI_CMD_SET_COLOR_GAMUT:
    case IOAPI_CMD_GET_COLOR_GAMUT:
      if (m_uiCardType < 0x7000) return IOAPI_ERROR_SIZE;
      return IOAPI_ERROR_FAILED;
    default:
      // The board support serves no other command yet.
      return IOAPI_ERROR_FAILED;
  }
}

}  // namespace iosdk
