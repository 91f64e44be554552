/*
 * Gives the A7 capture boards their common behaviour around whatever input detection a derived
 * class supplies. A capture-mode query asks that detection first and falls back to the stored mode
 * when it answers 0. Chip register requests pass an address filter before they reach decoder 0 or
 * the sensor, and an EDID load combines the stored block with the board identity. GetFpgaVersion
 * also hands the I2C master its register set, and AfterCardOpen belongs after a successful open.
 * Sources and measurements live in per-channel arrays bounded by kChannels.
 */
#include "IOApi/Families/A7/CGrabixBoardSupport.h"

#include <cstring>

#include "Runtime/pool_object.h"
#include "Runtime/runtime.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CAudioCodec34.h"
#include "IOApi/Bus/CSpiFlashAccessEx.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Families/A7/ChannelCardMemoryLayout.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Families/A7/FpgaAddressMap.h"

namespace iosdk {

namespace {

constexpr uint32_t kChipCodecWrite = 193;
constexpr uint32_t kChipRead = 128;
constexpr uint32_t kChipWriteRead = 0;
// The ADV7611's maps at sub-channel bit 0.
constexpr uint8_t kAdv7611MapList[] = {CAdv7611::kIoMap, CAdv7611::kCpMap, CAdv7611::kHdmiMap, CAdv7611::kKsvMap,
                                       CAdv7611::kEdidMap, 0x80, 0x7C, 0x4C};
// The ADV7842's twelve maps as its tables place them: IO, SDP, SDP IO, AVLink, CEC, InfoFrame, AFE,
// repeater, EDID, HDMI, CP, VDP.
constexpr uint8_t kAdv7842MapList[] = {0x40, 0x90, 0x94, 0x84, 0x80, 0x7C, 0x4C, 0x64, 0x6C, 0x68, 0x44, 0x48};
// The ADV7604's six: IO, CP, AFE, repeater, HDMI, EDID.
constexpr uint8_t kAdv7604MapList[] = {0x40, 0x44, 0x4C, 0x64, 0x68, 0x6C};

}  // namespace

// sizeof equals the entry count only because the elements are single bytes: 8, 12 and 6 entries. A
// wider element type would make chip_request_allowed read past the list.
const GrabixDecoderMaps CGrabixBoardSupport::kAdv7611Maps = {kAdv7611MapList, sizeof kAdv7611MapList};
const GrabixDecoderMaps CGrabixBoardSupport::kAdv7842Maps = {kAdv7842MapList, sizeof kAdv7842MapList};
const GrabixDecoderMaps CGrabixBoardSupport::kAdv7604Maps = {kAdv7604MapList, sizeof kAdv7604MapList};

// Both name pointers are kept as given, so the strings must outlive the object. `maps` is copied,
// but the copy still points at the caller's list.
CGrabixBoardSupport::CGrabixBoardSupport(const char* name, const char* cardName, uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga,
                                         CA7Iic* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                         CSpiFlashProgrammer* flash, uint32_t captureChannels, uint32_t playbackChannels,
                                         uint32_t frameStride, const GrabixDecoderMaps& maps)
    : CA7AioBoardSupport(cardIndex, device, fpga, lockSet, eeprom, flash, captureChannels, playbackChannels, iic),
      m_pModelFpga(fpga),
      m_pModelDevice(device),
      m_name(name),
      m_card_name(cardName),
      m_maps(maps) {
  m_pSpi = new CSpiFlashAccessEx(device, fpga);
  if (device) FillChannelMemoryLayouts(device->m_ChannelLayout, captureChannels, playbackChannels, frameStride);
}

// `id` is filled before the allocation, so it holds the identity even when null is returned. The
// serial keeps its low 16 bits, and the top two bytes of the date give year and week: 0x17230000
// yields year 23 and week 35.
uint8_t* CGrabixBoardSupport::read_edid_block(size_t bytes, EdidIdentity* id) {
  uint32_t first = 0, format = 0, product = 0, date = 0, serial = 0;
  GetBoardIdentity(&first, &format, &product, &date, &serial);
  *id = {product, serial & 0xFFFF, date >> 24, (date >> 16) & 0xFF};
  auto* block = static_cast<uint8_t*>(sdk_pool_alloc(bytes));
  if (block == nullptr) return nullptr;
  // Bytes the read does not fill stay 0, so own_edid does not judge leftover pool contents.
  std::memset(block, 0, bytes);
  ReadBlock1024(block);
  return block;
}

void CGrabixBoardSupport::free_edid_block(uint8_t* block) { pool_free(block); }

void CGrabixBoardSupport::load_edid(CAdv7611* const* receivers, uint32_t count) {
  EdidIdentity id;
  uint8_t* block = read_edid_block(256, &id);
  if (block == nullptr) return;
  const uint8_t week = static_cast<uint8_t>(id.week);
  for (uint32_t i = 0; i < count; i++) {
    CAdv7611* receiver = receivers[i];
    if (receiver == nullptr) continue;
    // Byte 8 decides: 0x52 sends the stored block, any other value patches the identity into the
    // receiver's own table.
    if (own_edid(block))
      receiver->WriteEdidBuffer(block, id.product, id.serial, id.year, week);
    else
      receiver->UpdateEdidEx(id.product, id.serial, id.year, week);
  }
  free_edid_block(block);
}

uint32_t CGrabixBoardSupport::hdmi_color_space(uint32_t channel, uint32_t* space, uint32_t source,
                                               uint32_t useCurrentSource) {
  constexpr uint32_t kHdmi = 5;
  constexpr uint32_t kColorSpaceVersion = 0x7043E;
  // An out-of-range channel keeps the caller's `source`, so the array is not read past its end.
  if (useCurrentSource && channel < kChannels) source = m_auiVideoSource[channel];
  uint32_t value = 0;
  if (source == kHdmi && m_uiFpgaVersion >= kColorSpaceVersion) CA7BoardSupport::GetHwColorSpace(channel, &value, kHdmi, 0);
  if (space) *space = value;
  return 0;
}

uint32_t CGrabixBoardSupport::set_sd_sdi_flag(uint32_t source, uint32_t sdiSource, uint32_t sdiMode) {
  constexpr uint32_t kCaptureControl = 0x5000;
  if (m_pModelFpga == nullptr) return 1;
  uint32_t control = 0;
  m_pModelFpga->ReadRegister(kCaptureControl, &control);
  // The branches are not mirror images: with 0xA05 in the register, setting gives 0xB05 and keeps
  // bits 9 and 11, while clearing gives 0x005.
  if (source == sdiSource && (sdiMode == 0 || sdiMode == 1))
    control |= 1u << 8;
  else
    control &= ~0xF00u;
  m_pModelFpga->WriteRegister(kCaptureControl, &control);
  return 1;
}

void CGrabixBoardSupport::store_measured(uint32_t channel, uint32_t width, uint32_t height, uint8_t rate,
                                         uint32_t interlaced) {
  if (channel >= kChannels) return;
  m_auiInputWidth[channel] = width;
  m_auiInputHeight[channel] = height;
  m_aucInputRate[channel] = rate;
  m_auiInputInterlaced[channel] = interlaced;
}

// Frees only the SPI accessor made in the constructor; m_pCodec is left to whoever set it.
CGrabixBoardSupport::~CGrabixBoardSupport() {
  delete m_pSpi;
  m_pSpi = nullptr;
}

// Serves channel 0 only. `answered` separates a live detection from the stored mode, which the
// return value does not, since both can report success.
uint32_t CGrabixBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* answered) {
  if (answered) *answered = 0;
  if (channel != 0) {
    g_SdkLogger.WriteFormat("%s  %d failed:  %s  channel %d", m_name, __LINE__, m_card_name, channel);
    return 0;
  }
  const uint32_t detected = GetVideoModeFromDecoder(mode, 0);
  if (answered) *answered = detected;
  return detected ? 1 : stored_mode(mode, channel);
}

uint32_t CGrabixBoardSupport::GetCapVideoMode(uint32_t* mode, uint32_t channel) {
  uint32_t answered = 0;
  return GetCapVideoMode(mode, channel, &answered);
}

uint32_t CGrabixBoardSupport::SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t /*flag*/) {
  // The compare spares an EEPROM write when the mode is unchanged; the result is 1 whether or not
  // anything was stored.
  if (m_pEeprom && channel < kChannels && m_aCaptureModes[channel] != mode) m_pEeprom->SetCapVideoMode(channel, mode);
  return 1;
}

uint32_t CGrabixBoardSupport::GetFpgaVersion(uint32_t* version) {
  const uint32_t read = CA7BoardSupport::GetFpgaVersion(version);
  if (m_pIic && m_pModelFpga) {
    uint32_t set[CA7Iic::kRegisters] = {};
    m_pIic->ClearRegisterSet();
    // The master's registers are consecutive entries of the FPGA address map starting at
    // kIicRegister1, so the order of that map matters here.
    for (uint32_t i = 0; i < CA7Iic::kRegisters; i++) set[i] = m_pModelFpga->m_FpgaAddressMap[fpga_addr::kIicRegister1 + i];
    m_pIic->SetRegisterSet(set);
  }
  // A failed read is no version: the open must not go on with it.
  return read;
}

void CGrabixBoardSupport::SetAutoSourceState(uint32_t channel) {
  // 255 differs from the HDMI source 5, so hdmi_color_space answers 0 for the channel until a
  // source is stored again.
  if (channel < kChannels) m_auiVideoSource[channel] = 255;
}

uint32_t CGrabixBoardSupport::AfterCardOpen() {
  // A board without a codec counts as success; with one, chip_initialised decides the result, not
  // Initial.
  if (!m_pCodec) return 1;
  m_pCodec->Initial();
  return chip_initialised("codec WM8731", "AfterCardOpen") ? 1 : 0;
}

// Selectors other than 0 and 128 are not filtered here. The sensor exception covers reads only:
// with the ADV7842 list, selector 128 on device 0x92 passes and selector 0 on it is refused.
bool CGrabixBoardSupport::chip_request_allowed(const ChipRegisterRequest& request) const {
  if (request.uiSelector != kChipRead && request.uiSelector != kChipWriteRead) return true;
  if (request.uiSelector == kChipRead && request.uiDevice == kSensorAddress) return true;
  for (size_t i = 0; i < m_maps.count; i++)
    if (request.uiDevice == m_maps.maps[i]) return true;
  return false;
}

// A missing codec, I2C master or decoder still answers 1, with a result of 0 for the reading
// selectors. With `hasDecoder0` false, decoder requests go on to the base instead.
uint32_t CGrabixBoardSupport::chip_register_access(ChipRegisterRequest* request, uint32_t count, bool hasDecoder0) {
  if (request == nullptr) return 0;
  if (!chip_request_allowed(*request)) return 0;
  const uint32_t device = request->uiDevice;
  switch (request->uiSelector) {
    case kChipCodecWrite:
      if (m_pCodec) m_pCodec->WriteRegister(request->uiRegister, request->uiValue);
      return 1;
    case kChipRead: {
      if (device == kSensorAddress) {
        uint32_t byte = 0;
        if (m_pIic) m_pIic->ReadEx(kSensorAddress, static_cast<uint8_t>(request->uiRegister), &byte, 1);
        request->uiResult = byte & 0xFF;
        return 1;
      }
      if (!hasDecoder0) break;
      uint32_t byte = 0;
      if (m_pDecoders[0]) m_pDecoders[0]->ReadDeviceRegister(device, request->uiRegister, &byte);
      request->uiResult = byte;
      return 1;
    }
    case kChipWriteRead: {
      if (!hasDecoder0) break;
      uint32_t byte = 0;
      if (m_pDecoders[0]) {
        m_pDecoders[0]->WriteDeviceRegister(device, request->uiRegister, request->uiValue);
        // The result is read from the chip after a 10 ms pause, so it shows what the register
        // holds, which may differ from the value written.
        Sleep(10);
        m_pDecoders[0]->ReadDeviceRegister(device, request->uiRegister, &byte);
      }
      request->uiResult = byte;
      return 1;
    }
    default: break;
  }
  return CA7BoardSupport::ChipRegisterAccess(request, count);
}

}  // namespace iosdk
