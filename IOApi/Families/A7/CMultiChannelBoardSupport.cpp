/*
 * Runs boards with several like inputs, one receiver per channel, either all ADV7611 HDMI or all
 * FPGA SDI as the model says. The mode queries meet in query_mode, which checks the channel and
 * branches to the HDMI or SDI path; both fall back to the stored mode when there is no signal or
 * no measurement. HDMI modes are cached per channel, SDI modes are read anew on each query. Chip
 * requests carry the receiver number in their selector and are checked against that receiver's own
 * addresses.
 */
#include "IOApi/Families/A7/CMultiChannelBoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

constexpr uint32_t kChipWriteRead = 0;   // commands 0-3: receivers 0-3
constexpr uint32_t kChipRead = 128;      // commands 128-131: receivers 0-3
constexpr uint32_t kPictureDefault = 128;

}  // namespace

CMultiChannelBoardSupport::CMultiChannelBoardSupport(const MultiChannelBoardModel& model, uint32_t cardIndex,
                                                     CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                                                     CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                                     CSpiFlashProgrammer* flash, uint32_t captureChannels,
                                                     uint32_t playbackChannels)
    : CGrabixBoardSupport(model.name, model.cardName, cardIndex, device, fpga, iic, lockSet, eeprom, flash,
                          captureChannels, playbackChannels),
      m_model(model) {
  const uint32_t n = Channels();
  // The second master gets a fixed register set at once, whereas the card's own master receives
  // its set in GetFpgaVersion.
  if (model.hdmi && model.secondMaster) {
    m_pSecondIic = new CA7Iic(fpga);
    if (m_pSecondIic) {
      m_pSecondIic->ClearRegisterSet();
      m_pSecondIic->SetRegisterSet(kSecondMasterSet);
    }
  }
  for (uint32_t c = 0; c < n; c++) {
    if (model.hdmi) {
      // With a second master, receivers 0 and 1 use the card's bus and 2 and 3 the second one.
      // That keeps pairs such as 0 and 2 apart, which have the same device addresses.
      CA7Iic* master = model.secondMaster && c >= 2 ? m_pSecondIic : iic;
      m_pHdmiReceivers[c] = new CAdv7611(fpga, master, c, c);
      // Both arrays hold the same object; m_pReceivers is the one it is deleted through.
      m_pReceivers[c] = m_pHdmiReceivers[c];
      m_apDecoderNames[c] = "receiver ADV7611";
    } else {
      m_pReceivers[c] = new CVideoDecoderChip(fpga, nullptr, nullptr, c);
      if (m_pReceivers[c]) m_pReceivers[c]->m_pA7Iic = iic;
      m_apDecoderNames[c] = "FPGA SDI receiver";
    }
    m_pDecoders[c] = m_pReceivers[c];
  }
}

CMultiChannelBoardSupport::~CMultiChannelBoardSupport() {
  // Runs over kChannels, not Channels(); deleting the null entries of unused slots does nothing.
  // The second master goes last because receivers 2 and 3 were built on it.
  for (uint32_t c = 0; c < kChannels; c++) {
    delete m_pReceivers[c];
    m_pReceivers[c] = nullptr;
    m_pHdmiReceivers[c] = nullptr;
    m_pDecoders[c] = nullptr;
  }
  delete m_pSecondIic;
  m_pSecondIic = nullptr;
}

uint32_t CMultiChannelBoardSupport::CardDeviceInitial() {
  if (!CheckCardType(m_model.type, kA7FpgaVersionLimit, m_model.cardName)) return 0;
  // SDI boards switch on their playback outputs before the base initialisation, and only after the
  // card type has matched.
  if (!m_model.hdmi)
    for (uint32_t p = 0; p < playback_channels(); p++) {
      SetOutputChannelEnable(p, 1);
      SetChannelEnableA(p, 1);
    }
  return CA7AioBoardSupport::CardDeviceInitial();
}

void CMultiChannelBoardSupport::set_fixed_sources(uint32_t channels) {
  for (uint32_t c = 0; c < channels; c++) {
    SetVideoSource(c, VideoSourceOf(c));
    SetAudioSource(c, AudioSourceOf(c));
  }
}

uint32_t CMultiChannelBoardSupport::RestoreBackedValue() {
  CA7AioBoardSupport::RestoreBackedValue();
  // Only models with restoresSources override the restored sources; RestoreDefault sets the fixed
  // ones on each model.
  if (m_model.restoresSources) set_fixed_sources(Channels());
  return 1;
}

uint32_t CMultiChannelBoardSupport::RestoreDefault() {
  CA7AioBoardSupport::RestoreDefault();
  set_fixed_sources(Channels());
  if (m_model.pictureDefaults)
    for (uint32_t c = 0; c < Channels(); c++) {
      SetVideoInputContrast(0, kPictureDefault, c, 0);
      SetVideoInputBrightness(0, kPictureDefault, c, 0);
      SetVideoInputHue(0, kPictureDefault, c, 0);
      SetVideoInputSaturationEx(0, 0, kPictureDefault, c, 0);
    }
  return 1;
}

// This overload pauses before an HDMI measurement; the two-argument one can skip the pause if the
// model says so.
uint32_t CMultiChannelBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* detected) {
  if (detected) *detected = 0;
  return query_mode(mode, channel, detected, true);
}

uint32_t CMultiChannelBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel) {
  return query_mode(mode, channel, nullptr, !m_model.plainQuerySkipsPause);
}

// The result is the detection flag, not query_mode's own: when it is 0, `mode` may still have been
// filled with the stored mode.
uint32_t CMultiChannelBoardSupport::GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) {
  uint32_t detected = 0;
  query_mode(mode, channel, &detected, true);
  return detected;
}

uint32_t CMultiChannelBoardSupport::query_mode(uint32_t* mode, uint32_t channel, uint32_t* detected, bool pause) {
  if (channel >= Channels()) {
    g_SdkLogger.WriteFormat("%s GetCapVideoMode failed: channel %d", m_model.cardName, channel);
    return 0;
  }
  return m_model.hdmi ? hdmi_mode(mode, channel, detected, pause) : sdi_mode(mode, channel, detected);
}

// Accepts the source of any channel on the board, not just that of the channel being queried.
bool CMultiChannelBoardSupport::own_video_source(uint32_t source) const {
  for (uint32_t c = 0; c < Channels(); c++)
    if (source == VideoSourceOf(c)) return true;
  return false;
}

uint32_t CMultiChannelBoardSupport::hdmi_mode(uint32_t* mode, uint32_t channel, uint32_t* detected, bool pause) {
  CAdv7611* receiver = m_pHdmiReceivers[channel];
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  // Without its receiver the channel has only its stored mode.
  if (!own_video_source(source) || receiver == nullptr) return stored_mode(mode, channel);
  uint32_t status = 0;
  GetVideoInputStatus(source, &status);
  if (status == 0) return stored_mode(mode, channel);
  // Measures when the receiver reports a change or nothing is cached yet; otherwise the FPGA is
  // not touched and the cached mode is returned below.
  if (receiver->IsInputStable() || m_auiModeValid[channel] == 0) {
    if (pause) Sleep(kMeasurePauseMs);
    uint32_t m = 0, width = 0, height = 0, interlaced = 0;
    uint8_t rate = 0;
    // A failed measurement answers with the stored mode and leaves the cache and the interrupt as
    // they were.
    if (!receiver->GetInputVideoMode(&m, &width, &height, &rate, &interlaced)) return stored_mode(mode, channel);
    receiver->ReSetInterrupt();
    m_auiDetectedMode[channel] = m;
    m_auiModeValid[channel] = 1;
    store_measured(channel, width, height, rate, interlaced);
    SetFpgaVideoMode_Capture(channel, m);
    SetChannelScanMode(channel, 0);
  }
  if (mode) *mode = m_auiDetectedMode[channel];
  if (detected) *detected = 1;
  return 1;
}

// There is no cache here, so each successful query also programs the capture mode into the FPGA.
// `detected` stays 0 on the stored-mode paths, as the caller preset it.
uint32_t CMultiChannelBoardSupport::sdi_mode(uint32_t* mode, uint32_t channel, uint32_t* detected) {
  CVideoDecoderChip* receiver = m_pReceivers[channel];
  uint32_t source = 0;
  GetVideoSource(channel, &source);
  if (!own_video_source(source) || receiver == nullptr) return stored_mode(mode, channel);
  uint32_t status = 0;
  GetVideoInputStatus(source, &status);
  if (status == 0) return stored_mode(mode, channel);
  uint32_t m = 0;
  if (!receiver->GetSdiVideoMode(&m)) return stored_mode(mode, channel);
  SetFpgaVideoMode_Capture(channel, m);
  if (mode) *mode = m;
  if (detected) *detected = 1;
  return 1;
}

uint32_t CMultiChannelBoardSupport::SetPlayVideoMode(uint32_t mode, uint32_t channel) {
  if (m_model.hdmi) return CGrabixBoardSupport::SetPlayVideoMode(mode, channel);
  if (channel >= kChannels) return 0;
  // The compare avoids programming the render mode again when the channel already has it.
  if (m_aRenderModes[channel] != mode) SetFpgaVideoMode_Render(channel, mode);
  return 1;
}

// SDI sources are fixed by channel, so stored settings are not consulted. A channel out of range
// leaves `*source` unchanged but still returns 1.
uint32_t CMultiChannelBoardSupport::GetVideoSource(uint32_t channel, uint32_t* source) {
  if (m_model.hdmi) return CA7BoardSupport::GetVideoSource(channel, source);
  if (channel < Channels() && source) *source = VideoSourceOf(channel);
  return 1;
}

bool CMultiChannelBoardSupport::receiver_map(uint32_t n, uint32_t device) const {
  // Odd receivers sit 2 above the listed addresses: map 0x4C is 0x4C for receivers 0 and 2, and
  // 0x4E for 1 and 3.
  const uint32_t shift = 2 * (n & 1);
  for (size_t i = 0; i < kAdv7611Maps.count; i++)
    if (device == kAdv7611Maps.maps[i] + shift) return true;
  return false;
}

// `n` must be below kChannels, which the caller checks. With no receiver object, an address that
// matches still returns 1 with result 0.
uint32_t CMultiChannelBoardSupport::receiver_access(uint32_t n, ChipRegisterRequest* request, bool write,
                                                    uint32_t pauseMs) {
  CVideoDecoderChip* receiver = m_pReceivers[n];
  // Only the receiver's own maps; anything else is left untouched.
  if (!receiver_map(n, request->uiDevice)) return 0;
  uint32_t byte = 0;
  if (receiver) {
    if (write) {
      receiver->WriteDeviceRegister(request->uiDevice, request->uiRegister, request->uiValue);
      // Lets the write settle before the read back below, which supplies the result for writes as
      // well as reads.
      if (pauseMs) Sleep(pauseMs);
    }
    receiver->ReadDeviceRegister(request->uiDevice, request->uiRegister, &byte);
  }
  request->uiResult = byte & 0xFF;
  return 1;
}

// Selector 3 writes to receiver 3 and 130 reads receiver 2; selectors outside 0-3 and 128-131 go
// to the base. The sensor test comes before the board-type test, so SDI boards can read it too.
// Apart from that, on SDI boards selectors 0 and 128 answer 0 and the remaining six go to the
// base.
uint32_t CMultiChannelBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  if (request == nullptr) return 0;
  const uint32_t command = request->uiSelector;
  const bool write = command <= kChipWriteRead + 3;
  const bool read = command >= kChipRead && command <= kChipRead + 3;
  if (!write && !read) return CA7BoardSupport::ChipRegisterAccess(request, count);
  const uint32_t n = write ? command - kChipWriteRead : command - kChipRead;
  // The sensor answers reads of command 128 through the card's master.
  if (command == kChipRead && request->uiDevice == kSensorAddress) {
    uint32_t byte = 0;
    if (m_pIic) m_pIic->ReadEx(kSensorAddress, static_cast<uint8_t>(request->uiRegister), &byte, 1);
    request->uiResult = byte & 0xFF;
    return 1;
  }
  // The SDI boards reach no chip of their own: only the sensor reads, every write is refused.
  if (!m_model.hdmi) return n == 0 ? 0 : CA7BoardSupport::ChipRegisterAccess(request, count);
  if (n >= Channels()) return CA7BoardSupport::ChipRegisterAccess(request, count);
  // Receiver 1 skips the pause unless the model asks for it; receiver_access applies the pause to
  // writes only.
  const uint32_t pause = n == 1 && !m_model.receiver1Pause ? 0 : kChipPauseMs;
  return receiver_access(n, request, write, pause);
}

// As a side effect, HDMI boards load the EDID into each receiver; SDI boards do nothing and also
// return 1.
uint32_t CMultiChannelBoardSupport::GetBoardSerialNumber() {
  if (m_model.hdmi) load_edid(m_pHdmiReceivers, Channels());
  return 1;
}

}  // namespace iosdk
