/*
 * Ties an HDMI transmitter to the opening, closing, mode changes and register requests of a board.
 * The constructor creates the chip object and enters it as encoder 0, and the model record
 * supplies the card type, the frame size and whether transmitter requests are served. Opening
 * starts the transmitter's monitor before the base opens, and closing stops the chip before the
 * base closes. Two helpers for derived boards choose between a measured and a stored capture mode
 * and save a changed one.
 */
#include "IOApi/Families/A7/CA7PlayoutBoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Core/ChipRegisterRequest.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Families/A7/ChannelCardMemoryLayout.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

constexpr uint32_t kWriteSettleMs = 10;

// One byte of the sensor at the request's register; a failed read leaves 0xFF.
uint32_t sensor_read(CA7Iic* iic, ChipRegisterRequest* request) {
  if (iic == nullptr || request->uiDevice != CA7PlayoutBoardSupport::kSensorAddress) return 0;
  uint32_t byte = 0xFF;
  iic->ReadEx(CA7PlayoutBoardSupport::kSensorAddress, static_cast<uint8_t>(request->uiRegister), &byte, 1);
  // The answer is 1 even when the read failed, so a result of 0xFF can also mean that the sensor
  // did not reply.
  request->uiResult = byte & 0xFF;
  return 1;
}

// Transmitter register read, or write, 10 ms, read back.
uint32_t transmitter_access(CVideoEncoderChip* transmitter, ChipRegisterRequest* request, bool write) {
  if (transmitter == nullptr || request->uiDevice != CA7PlayoutBoardSupport::kTransmitterAddress) return 0;
  if (write) {
    transmitter->WriteDeviceRegister(request->uiDevice, request->uiRegister, request->uiValue);
    Sleep(kWriteSettleMs);
  }
  // The value is read back after a write too, so uiResult shows what the register returns and not
  // merely what was sent.
  uint32_t value = 0;
  transmitter->ReadDeviceRegister(request->uiDevice, request->uiRegister, &value);
  request->uiResult = value;
  return 1;
}

}  // namespace

CA7PlayoutBoardSupport::CA7PlayoutBoardSupport(const Model& model, uint32_t cardIndex, CA7CardDevice* device,
                                               CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet,
                                               CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                               uint32_t captureChannels, uint32_t playbackChannels)
    : CA7AioBoardSupport(cardIndex, device, fpga, lockSet, eeprom, flash, captureChannels, playbackChannels, iic),
      m_pBoardFpga(fpga),
      m_pBoardDevice(device),
      m_model(model) {
  // m_pAdv7513 owns the chip; the encoder table only borrows the same pointer.
  m_pAdv7513 = new CAdv7513(iic);
  m_pEncoders[0] = m_pAdv7513;
  m_apEncoderNames[0] = "transmitter ADV7513";
  if (device) FillChannelMemoryLayouts(device->m_ChannelLayout, captureChannels, playbackChannels, model.frameBytes);
}

CA7PlayoutBoardSupport::~CA7PlayoutBoardSupport() {
  delete m_pAdv7513;
  m_pAdv7513 = nullptr;
  // The base destructor runs after this one, so the tables are cleared to keep it from meeting
  // pointers to deleted chips.
  for (auto*& d : m_pDecoders) d = nullptr;
  for (auto*& e : m_pEncoders) e = nullptr;
}

uint32_t CA7PlayoutBoardSupport::CardDeviceInitial() {
  // The type check comes first: on a wrong card no output is enabled and the monitor is not
  // started.
  if (!CheckCardType(m_model.type, kA7FpgaVersionLimit, m_model.cardName)) return 0;
  SetOutputChannelEnable(0, 1);
  SetChannelEnableA(0, 1);
  if (m_pAdv7513) m_pAdv7513->StartMonitor();
  return CA7AioBoardSupport::CardDeviceInitial();
}

uint32_t CA7PlayoutBoardSupport::CardDeviceUninitial() {
  if (m_pAdv7513) m_pAdv7513->Uninitial();
  return CA7AioBoardSupport::CardDeviceUninitial();
}

uint32_t CA7PlayoutBoardSupport::SetPlayVideoMode(uint32_t mode, uint32_t channel) {
  if (channel >= kChannels) return 0;
  // A repeated mode answers 1 without writing to the transmitter or the output timing again.
  if (mode == m_aRenderModes[channel]) return 1;
  if (m_pAdv7513) {
    m_pAdv7513->SetCurrentVideoMode(mode);
    m_pAdv7513->SetVideoMode(mode);
  }
  SetFpgaVideoMode_Render(channel, mode);
  return 1;
}

uint32_t CA7PlayoutBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  if (request == nullptr) return 0;
  // The sensor read is handled before the model flag is looked at, so it works on every model.
  // Selector 0x90, by contrast, reaches the transmitter only with the flag set and otherwise goes
  // to the base.
  if (request->uiSelector == kChipRawRead) return sensor_read(m_pIic, request);
  if (m_model.transmitterRequests) {
    switch (request->uiSelector) {
      case kChipRawWrite: return 0;
      case kChipTransmitterRead: return transmitter_access(m_pAdv7513, request, false);
      case kChipTransmitterWrite: return transmitter_access(m_pAdv7513, request, true);
      default: break;
    }
  }
  return CA7BoardSupport::ChipRegisterAccess(request, count);
}

uint32_t CA7PlayoutBoardSupport::sdi_capture_mode(CVideoDecoderChip* sdi, bool (*isSdi)(uint32_t source),
                                                  uint32_t* mode, uint32_t channel, uint32_t* answered) {
  // Cleared before the first return, so the caller sees 1 only when the mode was really measured.
  if (answered) *answered = 0;
  if (channel >= m_nCaptureChannels) {
    g_SdkLogger.WriteFormat("%s GetCapVideoMode failed: channel %d", m_model.cardName, channel);
    return 0;
  }
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  uint32_t lock = 0, m = 0;
  // The tests run from left to right: the SDI receiver is asked for a mode only after the source
  // proved to be SDI and its input locked. If one test fails, the base answers instead.
  if (!isSdi(source) || !GetVideoInputStatus(source, &lock) || lock == 0 || sdi == nullptr ||
      !sdi->GetSdiVideoMode(&m))
    return CA7BoardSupport::GetCapVideoMode(mode, channel);
  // This query also changes hardware state: the measured mode is set as the channel's capture
  // timing before it is returned.
  SetFpgaVideoMode_Capture(channel, m);
  if (mode) *mode = m;
  if (answered) *answered = 1;
  return 1;
}

uint32_t CA7PlayoutBoardSupport::store_capture_mode(uint32_t mode, uint32_t channel) {
  // The channel test must precede the array access. An unchanged mode costs no EEPROM write, and
  // the answer is 1 whether or not something was stored.
  if (m_pEeprom && channel < kChannels && mode != m_aCaptureModes[channel]) m_pEeprom->SetCapVideoMode(channel, mode);
  return 1;
}

}  // namespace iosdk
