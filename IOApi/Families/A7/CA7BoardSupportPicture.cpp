// A7 board support: picture controls, relays, loop-back, self-tests and the register pass-through.
#include "Runtime/runtime.h"
#include "IOApi/Families/A7/CA7BoardSupport.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7FpgaRegisters.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Bus/CA7Iic.h"

namespace iosdk {

namespace {

// Targets of the chip register pass-through.
constexpr uint32_t kWriteDecoderFirst = 0;    // 0-3
constexpr uint32_t kWriteEncoderFirst = 16;   // 16-19
constexpr uint32_t kReadDecoderFirst = 128;   // 128-131
constexpr uint32_t kReadEncoderFirst = 144;   // 144-147
// From here on targets come in pairs, the read target even and the matching write target one above
// it.
constexpr uint32_t kReadCardRegister = 160;
constexpr uint32_t kWriteCardRegister = 161;
constexpr uint32_t kReadAudioComponent = 176;
constexpr uint32_t kWriteAudioComponent = 177;
constexpr uint32_t kReadIicByte = 208;
constexpr uint32_t kWriteIicByte = 209;
constexpr uint32_t kPartsPerGroup = 4;
// Device address at which target 128 reads the card's I2C bus even with decoder 0 present.
constexpr uint32_t kIicDeviceOnBus = 0x92;
// Index into m_pAudioInputs of the one audio part the pass-through reaches.
constexpr uint32_t kAudioComponent = 1;
// Pause between a write and the read-back that follows it, for the audio part and for the I2C bus.
constexpr uint32_t kWriteSettleMs = 5;

const char* const kDecoderIicError[4] = {"Video Decoder 0 IIC Test Error!", "Video Decoder 1 IIC Test Error!",
                                         "Video Decoder 2 IIC Test Error!", "Video Decoder 3 IIC Test Error!"};
const char* const kEncoderIicError[4] = {"Video Encoder 0 IIC Test Error!", "Video Encoder 1 IIC Test Error!",
                                         "Video Encoder 2 IIC Test Error!", "Video Encoder 3 IIC Test Error!"};
// Wide copies of the texts above: AfxTrace gets these and the SDK logger the narrow ones, so a
// changed text must be changed in both tables.
const WCHAR* const kDecoderIicErrorW[4] = {u"Video Decoder 0 IIC Test Error!", u"Video Decoder 1 IIC Test Error!",
                                           u"Video Decoder 2 IIC Test Error!", u"Video Decoder 3 IIC Test Error!"};
const WCHAR* const kEncoderIicErrorW[4] = {u"Video Encoder 0 IIC Test Error!", u"Video Encoder 1 IIC Test Error!",
                                           u"Video Encoder 2 IIC Test Error!", u"Video Encoder 3 IIC Test Error!"};

// Finds the place of a target in a group of four; *part is written only on a match. Target 130 in
// the group from 128 gives part 2, while 132 lies outside it.
bool InGroup(uint32_t target, uint32_t first, uint32_t* part) {
  if (target < first || target >= first + kPartsPerGroup) return false;
  *part = target - first;
  return true;
}

}  // namespace

// ---- picture controls ---------------------------------------------------------------------------
// FPGA path: the FPGA adjusts channel `channel` and the value is stored under the channel. Decoder
// path: decoder `decoder` (0-3; an absent one ends the call with 1) and the store under the decoder.

CA7BoardSupport::PicturePath CA7BoardSupport::picture_path(uint32_t decoder, uint32_t channel,
                                                          uint32_t flag) const {
  // A new enough FPGA takes the picture controls, except on boards with the m_a7_picture_by_flag
  // trait, where a non-zero flag sends the call to the decoder instead.
  const bool fpga = m_uiFpgaVersion >= a7_reg::kPictureScaleVersion && !(traits().m_a7_picture_by_flag && flag != 0);
  if (fpga) return channel < kChannels ? PicturePath::kFpga : PicturePath::kRefused;
  // Decoder numbers of 4 and above also come out as kDecoder, so callers must test the number
  // again before they index m_pDecoders.
  if (decoder < 4 && m_pDecoders[decoder] == nullptr) return PicturePath::kAbsentDecoder;
  return PicturePath::kDecoder;
}

// One picture setting along its path: the FPGA's channel or the decoder, then the store under the
// channel or the decoder.
template <class OnFpga, class OnDecoder, class OnStore>
uint32_t CA7BoardSupport::set_picture(uint32_t decoder, uint32_t channel, uint32_t flag, OnFpga onFpga,
                                      OnDecoder onDecoder, OnStore onStore) {
  // A refused channel returns 0 and an absent decoder 1, and both leave before the store, so no
  // value is recorded for them.
  const PicturePath path = picture_path(decoder, channel, flag);
  if (path == PicturePath::kRefused) return 0;
  if (path == PicturePath::kAbsentDecoder) return 1;
  const bool fpgaPath = path == PicturePath::kFpga;
  if (fpgaPath) {
    if (m_pA7Fpga) onFpga(*m_pA7Fpga);
  } else if (decoder < 4) {
    // The pointer cannot be null here: picture_path has reported a missing chip among the first
    // four as kAbsentDecoder.
    onDecoder(*m_pDecoders[decoder]);
  }
  // The index follows the path taken, so the same store entry means a channel on an FPGA board and
  // a decoder on an older one.
  if (CBoardEeprom* store = store_for_write()) onStore(*store, fpgaPath ? channel : decoder);
  return 1;
}

// The decoder chip gets the low byte of the value, while the FPGA and the store get it whole. The
// same holds for brightness, hue and saturation below.
uint32_t CA7BoardSupport::SetVideoInputContrast(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t flag) {
  return set_picture(
      decoder, channel, flag, [&](CA7Fpga& f) { f.SetContrast(value, channel); },
      [&](CVideoDecoderChip& d) { d.SetContrast(static_cast<uint8_t>(value)); },
      [&](CBoardEeprom& e, uint32_t index) { e.SetContrast(index, value); });
}

uint32_t CA7BoardSupport::SetVideoInputBrightness(uint32_t decoder, uint32_t value, uint32_t channel,
                                                  uint32_t flag) {
  return set_picture(
      decoder, channel, flag, [&](CA7Fpga& f) { f.SetBrightness(value, channel); },
      [&](CVideoDecoderChip& d) { d.SetBrightness(static_cast<uint8_t>(value)); },
      [&](CBoardEeprom& e, uint32_t index) { e.SetBrightness(index, value); });
}

uint32_t CA7BoardSupport::SetVideoInputHue(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t flag) {
  return set_picture(
      decoder, channel, flag, [&](CA7Fpga& f) { f.SetHue(value, channel); },
      [&](CVideoDecoderChip& d) { d.SetHue(static_cast<uint8_t>(value)); },
      [&](CBoardEeprom& e, uint32_t index) { e.SetHue(index, value); });
}

uint32_t CA7BoardSupport::SetVideoInputSaturation(uint32_t decoder, uint32_t value, uint32_t flag) {
  // This call has no channel parameter, so on the FPGA path it adjusts channel 0 and stores under
  // index 0, the entry GetVideoInputSaturation reads back on such a board.
  const uint32_t channel = 0;
  return set_picture(
      decoder, channel, flag, [&](CA7Fpga& f) { f.SetSaturation(value, channel); },
      [&](CVideoDecoderChip& d) { d.SetSaturation(static_cast<uint8_t>(value)); },
      [&](CBoardEeprom& e, uint32_t index) { e.SetSaturation(index, 0, value); });
}

uint32_t CA7BoardSupport::SetVideoInputSaturationEx(uint32_t decoder, uint32_t component, uint32_t value,
                                                    uint32_t channel, uint32_t flag) {
  // Follows the same path as set_picture but is written out, because the component must reach the
  // decoder and the store and is forced to 0 on the FPGA path.
  const PicturePath path = picture_path(decoder, channel, flag);
  if (path == PicturePath::kRefused) return 0;
  if (path == PicturePath::kAbsentDecoder) return 1;
  const bool fpgaPath = path == PicturePath::kFpga;
  uint32_t index = decoder;
  if (fpgaPath) {
    if (m_pA7Fpga) m_pA7Fpga->SetSaturation(value, channel);
    index = channel;
    // The FPGA takes a single saturation per channel, so its value goes under component 0
    // whichever component was asked for.
    component = 0;
  } else if (decoder < 4) {
    m_pDecoders[decoder]->SetSaturationEx(static_cast<uint8_t>(value), component);
  }
  if (CBoardEeprom* store = store_for_write()) {
    // Components 0 and 1 are the ones stored. On the FPGA path the component is already 0, so this
    // test can fail only for a decoder.
    if (component > 1) return 0;
    store->SetSaturation(index, component, value);
  }
  return 1;
}

uint32_t CA7BoardSupport::GetVideoInputContrast(uint32_t decoder, uint32_t* value, uint32_t channel) {
  // The value comes from the EEPROM, not from the hardware, under the channel or the decoder
  // depending on the FPGA version.
  const uint32_t index = m_uiFpgaVersion >= a7_reg::kPictureScaleVersion ? channel : decoder;
  // Passes on the EEPROM's own result and gives 0 without an EEPROM or a target. The brightness,
  // hue and saturation getters return 1 in that case and leave the target unwritten.
  return (m_pEeprom && value) ? m_pEeprom->GetContrast(index, value) : 0;
}

uint32_t CA7BoardSupport::GetVideoInputBrightness(uint32_t decoder, uint32_t* value, uint32_t channel) {
  const uint32_t index = m_uiFpgaVersion >= a7_reg::kPictureScaleVersion ? channel : decoder;
  if (m_pEeprom && value) m_pEeprom->GetBrightness(index, value);
  return 1;
}

uint32_t CA7BoardSupport::GetVideoInputHue(uint32_t decoder, uint32_t* value, uint32_t channel) {
  const uint32_t index = m_uiFpgaVersion >= a7_reg::kPictureScaleVersion ? channel : decoder;
  if (m_pEeprom && value) m_pEeprom->GetHue(index, value);
  return 1;
}

uint32_t CA7BoardSupport::GetVideoInputSaturation(uint32_t decoder, uint32_t* value) {
  const uint32_t index = m_uiFpgaVersion >= a7_reg::kPictureScaleVersion ? 0 : decoder;
  if (m_pEeprom && value) m_pEeprom->GetSaturation(index, 0, value);
  return 1;
}

uint32_t CA7BoardSupport::GetVideoInputSaturationEx(uint32_t decoder, uint32_t component, uint32_t* value,
                                                    uint32_t channel) {
  uint32_t index = decoder;
  // Done before the range check below, so on a board with the newer FPGA any component is accepted
  // and read as 0.
  if (m_uiFpgaVersion >= a7_reg::kPictureScaleVersion) {
    index = channel;
    component = 0;
  }
  if (component > 1) return 0;
  if (m_pEeprom && value) m_pEeprom->GetSaturation(index, component, value);
  return 1;
}

// ---- relays and loop-back -----------------------------------------------------------------------

uint32_t CA7BoardSupport::SetRelay(uint32_t channel, uint32_t state) {
  if (state > 1 || channel >= kChannels || m_pFpga == nullptr) return 0;
  uint32_t ok = 0;
  if (state == 0) {
    ok = m_pFpga->VideoRelayOff(channel);
    OutputDebugStringA("set video relay off! ");
  } else {
    ok = m_pFpga->VideoRelayOn(channel);
    OutputDebugStringA("set video relay on! ");
  }
  // The remembered relay state changes only after the FPGA call reports success, so
  // m_auiVideoRelay keeps the last state that took effect through this method.
  if (!ok) return 0;
  m_auiVideoRelay[channel] = state;
  return 1;
}

uint32_t CA7BoardSupport::EnableVideoLoopback(uint32_t channel) {
  // The mode is stored per channel, even when there is no FPGA object, while the FPGA call itself
  // takes no channel. DisableVideoLoopback mirrors this with 0.
  SetStoredLoopBackMode(channel, 1);
  return m_pFpga ? m_pFpga->EnableVideoLoopback() : 0;
}

uint32_t CA7BoardSupport::DisableVideoLoopback(uint32_t channel) {
  SetStoredLoopBackMode(channel, 0);
  return m_pFpga ? m_pFpga->DisableVideoLoopback() : 0;
}

// ---- self-tests ---------------------------------------------------------------------------------

uint32_t CA7BoardSupport::TestFpgaRegisters() { return m_pA7Fpga ? m_pA7Fpga->TestFpgaRegisters() : 0; }

// Tests every chip present and carries on after a failure, so one run logs all failing decoders
// and encoders. Missing chips are skipped and do not count as failures.
uint32_t CA7BoardSupport::TestChipIic() {
  uint32_t result = 1;
  for (uint32_t n = 0; n < 4; ++n) {
    if (m_pDecoders[n] && !m_pDecoders[n]->RegTest()) {
      AfxTrace(kDecoderIicErrorW[n]);
      g_SdkLogger.WriteFormat("%s", kDecoderIicError[n]);
      result = 0;
    }
  }
  for (uint32_t n = 0; n < 4; ++n) {
    if (m_pEncoders[n] && !m_pEncoders[n]->RegTest()) {
      AfxTrace(kEncoderIicErrorW[n]);
      g_SdkLogger.WriteFormat("%s", kEncoderIicError[n]);
      result = 0;
    }
  }
  // A failing audio part clears the result but writes no trace or log line.
  for (CCardComponent* part : m_pAudioInputs)
    if (part && !part->RegTest()) result = 0;
  return result;
}

// ---- register pass-through ----------------------------------------------------------------------

uint32_t CA7BoardSupport::WriteFpgaRegister(uint32_t reg, uint32_t* value) {
  return (m_pFpga && value) ? m_pFpga->WriteRegister(reg, value) : 0;
}

uint32_t CA7BoardSupport::ReadFpgaRegister(uint32_t reg, uint32_t* value) {
  return (m_pFpga && value) ? m_pFpga->ReadRegister(reg, value) : 0;
}

// One entry point for reading and writing registers of several kinds of part, picked by
// uiSelector. Writes are followed by a read, so uiResult shows what the register gives back
// afterwards; 0 means an unknown target or a missing part.
uint32_t CA7BoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t /*count*/) {
  if (request == nullptr) return 0;
  const uint32_t target = request->uiSelector;
  const uint32_t reg = request->uiRegister;
  const uint8_t device = static_cast<uint8_t>(request->uiDevice & 0xFF);
  uint32_t part = 0;
  // Target 2 writes decoder 2 and target 130 reads it; both give part 2.
  if (InGroup(target, kWriteDecoderFirst, &part) || InGroup(target, kReadDecoderFirst, &part)) {
    // Target 128 alone can turn into a plain bus read, when the device address is 0x92 or decoder
    // 0 is missing. Targets 129 to 131 need their chip and return 0 without it.
    const bool busRead = target == kReadDecoderFirst && (device == kIicDeviceOnBus || m_pDecoders[0] == nullptr);
    if (busRead) {
      if (m_pIic == nullptr) return 0;
      m_pIic->ReadEx(device, static_cast<uint8_t>(reg), &request->uiResult, 1);
      return 1;
    }
    CVideoDecoderChip* chip = m_pDecoders[part];
    if (chip == nullptr) return 0;
    // Both groups share this code, and a target below 128 is a write. The write must come first,
    // or the result would show the old content.
    if (target < kReadDecoderFirst) chip->WriteRegister(reg, request->uiValue);
    chip->ReadRegister(reg, &request->uiResult);
    return 1;
  }
  // The same scheme for the encoders, without a bus fallback: 17 writes encoder 1 and 145 reads
  // it.
  if (InGroup(target, kWriteEncoderFirst, &part) || InGroup(target, kReadEncoderFirst, &part)) {
    CVideoEncoderChip* chip = m_pEncoders[part];
    if (chip == nullptr) return 0;
    if (target < kReadEncoderFirst) chip->WriteRegister(reg, request->uiValue);
    chip->ReadRegister(reg, &request->uiResult);
    return 1;
  }
  switch (target) {
    case kReadCardRegister:
    case kWriteCardRegister:
      if (m_pCardDevice == nullptr) return 0;
      // The read target skips this step and shares the rest, so a write also returns the
      // register's content.
      if (target == kWriteCardRegister) m_pCardDevice->WriteRegister(reg, request->uiValue);
      m_pCardDevice->ReadRegister(reg, &request->uiResult);
      return 1;
    case kReadAudioComponent:
    case kWriteAudioComponent: {
      CCardComponent* component = m_pAudioInputs[kAudioComponent];
      if (component == nullptr) return 0;
      if (target == kWriteAudioComponent) {
        component->WriteRegister(reg, request->uiValue);
        // The part gets 5 ms after the write before it is read back; a plain read does not wait.
        Sleep(kWriteSettleMs);
      }
      component->ReadRegister(reg, &request->uiResult);
      return 1;
    }
    case kReadIicByte:
    case kWriteIicByte:
      if (m_pIic == nullptr) return 0;
      if (target == kWriteIicByte) {
        // The bus write sends one byte, the low eight bits of uiValue, and the register number is
        // cut to eight bits as well: a value of 0x1234 goes out as 0x34.
        const uint8_t byte = static_cast<uint8_t>(request->uiValue);
        m_pIic->Write(device, static_cast<uint8_t>(reg), &byte, 1);
        Sleep(kWriteSettleMs);
      }
      m_pIic->ReadEx(device, static_cast<uint8_t>(reg), &request->uiResult, 1);
      return 1;
    // Numbers between the groups, such as 4 to 15 or 20 to 127, end here with uiResult untouched.
    default:
      return 0;
  }
}

}  // namespace iosdk
