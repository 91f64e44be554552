/*
 * Brings up the two-channel ASI cards and answers their input status, with the model record
 * deciding where the two differ. Initialisation checks card type and FPGA version before the base
 * runs; channel work goes through the FPGA map.
 */
#include "IOApi/Families/Plx/Models/Asi/CAsiTwinBoardSupport.h"

#include "IOApi/Bus/PciConfigAccess.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

// The record is kept by reference and must outlive this object.
CAsiTwinBoardSupport::CAsiTwinBoardSupport(const AsiTwinBoard& board, uint32_t cardNumber, CPlxCardDevice* device,
                                           CAsiTwinFpga* fpga, CGpioIicMaster* iic, CCardLockSet* lockSet,
                                           CBoardEeprom* eeprom, CFlashProgrammer* epcs, void* /*jtag*/,
                                           CDmaRequestQueue* queue)
    : CAsiBoardSupport({{kPlaybackFirst[0], kPlaybackFirst[1]}, {kCaptureFirst[0], kCaptureFirst[1]}}, cardNumber,
                       device, fpga, lockSet, eeprom, epcs, queue),
      m_rBoard(board),
      m_pAsiFpga(fpga),
      m_pIic(iic),
      m_uiCardType(board.type) {}

uint32_t CAsiTwinBoardSupport::CardDeviceInitial() {
  uint32_t type = 0;
  m_pAsiFpga->GetCardType(&type);
  // The ceiling itself is refused: with 0x50200, version 0x501FF passes and 0x50200 does not. A
  // wrong card type passes only without hardware.
  if (type == m_rBoard.type) {
    if (m_rBoard.fpgaCeiling && m_uiFpgaVersion >= m_rBoard.fpgaCeiling) {
      ShowMessage("%s\n软件版本太低，不支持此板卡，请更新软件！\nFPGA版本号:%x,软件支持的最大版本号:%x", m_rBoard.textName,
                  m_uiFpgaVersion, m_rBoard.fpgaCeiling);
      return 0;
    }
  } else if (!m_uiNoHardware) {
    return 0;
  }
  m_uiCardType = m_rBoard.type;
  ClearChipSlots();
  if (!CPlxBoardSupport::CardDeviceInitial()) return 0;
  // Comes after the base initialisation; its result is not checked.
  if (m_rBoard.watchdogOffAtInit) m_pAsiFpga->CardWatchDogEnable(0);
  return 1;
}

uint32_t CAsiTwinBoardSupport::CardDeviceUninitial() {
  if (!CBoardSupport::CardDeviceUninitial()) return 0;
  ClearChipSlots();
  return 1;
}

// Mode is the first argument, channel the second. Only the base's result is returned.
uint32_t CAsiTwinBoardSupport::RestoreDefault() {
  TsSetAsiPacketLength(0, 0);
  TsSetAsiPacketLength(0, 1);
  TsSetAsiOutputMode(0, 0);
  TsSetAsiOutputMode(0, 1);
  return CPlxBoardSupport::RestoreDefault();
}

uint32_t CAsiTwinBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  if (!m_rBoard.asiInputStatus) return CBoardSupport::GetVideoInputStatus(source, status);
  for (uint32_t ch = 0; ch < 2; ch++) {
    if (source != kLockSource[ch]) continue;
    uint32_t word = 0;
    TsGetAsiStatus(&word, ch);
    // Only the low four bits count: 0x35 gives 5, locked; 0x37 gives 7, not locked.
    if (status) *status = (word & 0x0F) == kAsiLocked ? 1 : 0;
    return 1;
  }
  if (status) *status = 0;
  return 0;
}

uint32_t CAsiTwinBoardSupport::CorrectPci() {
  // Passing the record's type lets one body serve both cards.
  if (UpdatePciConfigBits(0x5456, m_rBoard.type, 0x0C, 0x2010, 0xFFFF)) return 1;
  OutputDebugStringW(u"\n rewrite failed!! ");
  return 0;
}

}  // namespace iosdk
