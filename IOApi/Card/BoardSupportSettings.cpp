// Board support: picture controls, phases, stored settings, the restore and the factory defaults.
#include <initializer_list>

#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Bus/CFpgaBase.h"

namespace iosdk {

namespace {

// Factory defaults.
constexpr uint32_t kDefaultSync = 1;
// RestoreDefault passes these values through the ordinary setters, so each one must be a value
// that its setter accepts.
constexpr uint32_t kDefaultLockMode = 1;
constexpr uint32_t kDefaultStandardPal = 1;
constexpr uint32_t kDefaultSource = 0;
constexpr uint32_t kDefaultCgOption87 = 1;
// One middle level, 128 of 0 to 255, serves contrast, brightness, hue and saturation alike on the
// four decoders.
constexpr uint32_t kDefaultPicture = 128;
// Held as a byte because SetChromaPhase takes a byte, while the line and field phases travel as
// 32-bit words.
constexpr uint8_t kDefaultChromaPhase = 50;
constexpr uint32_t kDefaultCgOption85 = 146;
constexpr uint32_t kDefaultLinePhase = 128;
constexpr uint32_t kDefaultFieldPhase = 130;

// The manual source that lets the colour gamut act: decoder 0, HDMI.
constexpr uint32_t kHdmiOfDecoder0 = 5;
// Pixel formats of the stored-format rule.
constexpr uint32_t kPixelYuv422 = 0;
constexpr uint32_t kPixelRgb32 = 2;
constexpr uint32_t kPixelRgb24 = 7;
constexpr uint32_t kPixelYuv420 = 8;
// A stored equaliser word that holds no setting.
constexpr uint32_t kUnsetByte = 255;

// AccessCapturePinSetting fixes the pin at 0; AccessPinSetting takes it from the request.
// ResetChannelSettings writes both pins.
enum : uint32_t { kPinCapture = 0, kPinPreview = 1 };
// These numbers arrive from callers in uiKind, so changing one changes the meaning of existing
// requests.
enum : uint32_t { kPinColorSpace = 0, kPinResolution = 1, kPinFrameRate = 2 };

// Reads or writes one stored pin preference.
uint32_t AccessPin(CBoardEeprom* store, uint32_t kind, uint32_t write, uint32_t channel, uint32_t pin, uint8_t* value) {
  // A missing store and an unknown kind both give 0, and in both cases the byte behind value stays
  // as it was. On a write the byte is the input, on a read it is the output.
  if (store == nullptr) return 0;
  switch (kind) {
    case kPinColorSpace:
      return write ? store->SetPinColorSpace(channel, *value, pin) : store->GetPinColorSpace(channel, value, pin);
    case kPinResolution:
      return write ? store->SetPinResolution(channel, *value, pin) : store->GetPinResolution(channel, value, pin);
    case kPinFrameRate:
      return write ? store->SetPinFrameRate(channel, *value, pin) : store->GetPinFrameRate(channel, value, pin);
    default:
      return 0;
  }
}

}  // namespace

// ---- picture controls ---------------------------------------------------------------------------

uint32_t CBoardSupport::GetVideoInputContrast(uint32_t decoder, uint32_t* value, uint32_t /*channel*/) {
  // The picture getters answer from the store and never ask the chip. Contrast hands on the
  // store's own result, while brightness, hue and saturation return 1 even if nothing was read.
  return (m_pEeprom && value) ? m_pEeprom->GetContrast(decoder, value) : 0;
}

// For decoders 0 to 3 the chip is set first and the store second. An empty slot ends the call with
// 1 before the store is touched, so no value is saved for a decoder that is not fitted. An index
// of 4 or more skips the chip and goes to the store alone.
uint32_t CBoardSupport::SetVideoInputContrast(uint32_t n, uint32_t value, uint32_t /*channel*/, uint32_t /*hdmi*/) {
  if (n < 4) {
    if (m_pDecoders[n] == nullptr) return 1;
    // The chip takes the low byte only: 300 reaches it as 44.
    m_pDecoders[n]->SetContrast(static_cast<uint8_t>(value));
  }
  if (CBoardEeprom* store = store_for_write()) store->SetContrast(n, value);
  return 1;
}

uint32_t CBoardSupport::GetVideoInputBrightness(uint32_t decoder, uint32_t* value, uint32_t /*channel*/) {
  // With no store the caller's variable keeps its old content although the result is 1, so
  // initialise it before the call.
  if (m_pEeprom && value) m_pEeprom->GetBrightness(decoder, value);
  return 1;
}

uint32_t CBoardSupport::SetVideoInputBrightness(uint32_t n, uint32_t value, uint32_t /*channel*/, uint32_t /*hdmi*/) {
  if (n < 4) {
    if (m_pDecoders[n] == nullptr) return 1;
    m_pDecoders[n]->SetBrightness(static_cast<uint8_t>(value));
  }
  if (CBoardEeprom* store = store_for_write()) store->SetBrightness(n, value);
  return 1;
}

uint32_t CBoardSupport::GetVideoInputHue(uint32_t decoder, uint32_t* value, uint32_t /*channel*/) {
  if (m_pEeprom && value) m_pEeprom->GetHue(decoder, value);
  return 1;
}

uint32_t CBoardSupport::SetVideoInputHue(uint32_t n, uint32_t value, uint32_t /*channel*/, uint32_t /*hdmi*/) {
  if (n < 4) {
    if (m_pDecoders[n] == nullptr) return 1;
    m_pDecoders[n]->SetHue(static_cast<uint8_t>(value));
  }
  // The mask gives the store the same low byte that the cast gave the chip.
  if (CBoardEeprom* store = store_for_write()) store->SetHue(n, value & 0xFF);
  return 1;
}

uint32_t CBoardSupport::GetVideoInputSaturationEx(uint32_t decoder, uint32_t subId, uint32_t* value,
                                                  uint32_t /*channel*/) {
  // Each decoder has two stored saturation values, numbered 0 and 1; any other number is refused
  // before the store is read.
  if (subId > 1) return 0;
  if (m_pEeprom && value) m_pEeprom->GetSaturation(decoder, subId, value);
  return 1;
}

uint32_t CBoardSupport::GetVideoInputSaturation(uint32_t decoder, uint32_t* value) {
  // The plain form is value 0 of the Ex pair, so it reads what SetVideoInputSaturation or the Ex
  // setter with subId 0 stored.
  if (m_pEeprom && value) m_pEeprom->GetSaturation(decoder, 0, value);
  return 1;
}

uint32_t CBoardSupport::SetVideoInputSaturationEx(uint32_t n, uint32_t subId, uint32_t value, uint32_t /*channel*/,
                                                  uint32_t /*hdmi*/) {
  if (n < 4) {
    if (m_pDecoders[n] == nullptr) return 1;
    m_pDecoders[n]->SetSaturationEx(static_cast<uint8_t>(value), subId);
  }
  if (CBoardEeprom* store = store_for_write()) {
    if (subId > 1) return 0;
    store->SetSaturation(n, subId, value & 0xFF);
  }
  return 1;
}

uint32_t CBoardSupport::SetVideoInputSaturation(uint32_t n, uint32_t value, uint32_t /*hdmi*/) {
  if (n < 4) {
    if (m_pDecoders[n] == nullptr) return 1;
    // This uses the chip's single-argument call rather than SetSaturationEx, yet it stores under
    // subId 0.
    m_pDecoders[n]->SetSaturation(static_cast<uint8_t>(value));
  }
  if (CBoardEeprom* store = store_for_write()) store->SetSaturation(n, 0, value & 0xFF);
  return 1;
}

// ---- phases and options -------------------------------------------------------------------------
// The store is written first, then the register.

uint32_t CBoardSupport::GetChromaPhase(uint32_t* phase) {
  if (m_pEeprom && phase) m_pEeprom->GetSetting61(phase);
  return 1;
}

uint32_t CBoardSupport::SetChromaPhase(uint8_t phase) {
  if (CBoardEeprom* store = store_for_write()) store->SetSetting61(phase);
  // Only encoder 0 receives the phase; when that slot is empty the value is still offered to the
  // store and the result is still 1.
  if (m_pEncoders[0]) m_pEncoders[0]->SetChromaPhase(phase);
  return 1;
}

uint32_t CBoardSupport::GetLinePhase(uint32_t* phase) {
  if (m_pEeprom && phase) m_pEeprom->GetLinePhase(phase);
  return 1;
}

uint32_t CBoardSupport::SetLinePhase(uint32_t phase) {
  if (CBoardEeprom* store = store_for_write()) store->SetLinePhase(phase);
  // The result is the FPGA's alone. Without an FPGA the call returns 0 even though the phase may
  // already have been stored, so 0 does not mean that nothing changed.
  return m_pFpga ? m_pFpga->SetLinePhase(phase) : 0;
}

uint32_t CBoardSupport::GetFieldPhase(uint32_t* phase) {
  // Unlike the line phase getter, this one reports a missing store or a null pointer as 0.
  return (m_pEeprom && phase) ? m_pEeprom->GetFieldPhase(phase) : 0;
}

uint32_t CBoardSupport::SetFieldPhase(uint32_t phase) {
  if (CBoardEeprom* store = store_for_write()) store->SetFieldPhase(phase);
  return m_pFpga ? m_pFpga->SetFieldPhase(phase) : 0;
}

uint32_t CBoardSupport::GetCgOption84(uint32_t* value) {
  // GetCgOption84 and SetCgOption85 share stored setting 64, and 86 and 87 share setting 65. The
  // restore relies on these pairs, reading with the one and writing back with the other.
  if (m_pEeprom && value) m_pEeprom->GetSetting64(value);
  return 1;
}

uint32_t CBoardSupport::SetCgOption85(uint32_t value) {
  if (CBoardEeprom* store = store_for_write()) store->SetSetting64(value);
  return m_pFpga ? m_pFpga->WriteOptionRegister30(value) : 0;
}

uint32_t CBoardSupport::GetCgOption86(uint32_t* value) {
  return (m_pEeprom && value) ? m_pEeprom->GetSetting65(value) : 0;
}

// The FPGA bit goes first here and the store second. A missing FPGA is skipped, so the option can
// be stored without any hardware effect.
uint32_t CBoardSupport::SetCgOption87(uint32_t value) {
  if (m_pFpga) {
    if (value != 0) {
      m_pFpga->SetControlABit3();
    } else {
      m_pFpga->ClearControlABit3();
    }
  }
  // Any non-zero value is stored as 1, so a caller passing 5 later reads back 1.
  if (CBoardEeprom* store = store_for_write()) store->SetSetting65(value != 0 ? 1 : 0);
  return 1;
}

// ---- colour gamut and equaliser -----------------------------------------------------------------

uint32_t CBoardSupport::ForwardDecoder56(uint32_t* result, uint32_t n) {
  if (n > 3) return 0;
  if (m_pDecoders[n] == nullptr) return 1;
  m_pDecoders[n]->IsColorSpaceSupported(result);
  return 0;
}

// Works out the range mode the chip should get, stores what the caller asked for, then programs
// the decoder. Returns 0 only for a null record or for mode 3 on a card whose range version is 0;
// a missing decoder still gives 1.
uint32_t CBoardSupport::SetColorGamut(ColorGamutRecord* record, uint32_t pixelFormat, uint32_t useStoredFormat) {
  if (record == nullptr) return 0;
  // mode is a working copy. The record itself is never changed, so the tests on uiRangeMode
  // further down still see the caller's request.
  uint32_t mode = record->uiRangeMode;
  const uint32_t n = record->uiDecoder;
  if (m_aManualVideoSources != kHdmiOfDecoder0) {
    g_SdkLogger.WriteFormat("%s video source is not decoder 0 HDMI, the gamut setting has no effect",
                            "CBoardSupport::SetColorGamut");
    // With another source selected the store is left alone, but the chip is still called, with
    // mode 1 and the record's value.
    mode = 1;
  } else {
    // A range version of 0 refuses mode 3 and turns mode 0 into 1. Any other number is the lowest
    // FPGA version that honours the request: if it were 20, version 19 would get mode 1 here and
    // version 20 would keep the mode asked for.
    const uint32_t rangeVersion = CardTypeTraitsOf(m_uiCardType).m_gamut_range_version;
    if (rangeVersion == 0) {
      if (record->uiRangeMode == 3) return 0;
      if (record->uiRangeMode == 0) mode = 1;
    } else if (m_uiFpgaVersion < rangeVersion) {
      mode = 1;
    }
    if (CBoardEeprom* store = store_for_write()) {
      store->SetSetting102(n, record->uiValue & 0xFF);
      // The requested mode is stored, not the resolved one, so a stored 0 still means that the
      // pixel format decides when it is applied again.
      store->SetSetting101(n, record->uiRangeMode & 0xFF);
    }
    // The stored format replaces the caller's pixelFormat. If there is no store the byte stays 0,
    // which equals kPixelYuv422.
    if (useStoredFormat == 1) {
      uint8_t stored = 0;
      if (m_pEeprom) m_pEeprom->GetHwColorSpace(n, &stored);
      pixelFormat = stored;
    }
    // Only a request of 0 lets the format choose: formats 0 and 8 give mode 1, formats 7 and 2
    // give mode 3, and another format keeps the mode set above. Format 7 with request 0 therefore
    // reaches the chip as mode 3.
    if (record->uiRangeMode == 0) {
      if (pixelFormat == kPixelYuv422 || pixelFormat == kPixelYuv420) mode = 1;
      if (pixelFormat == kPixelRgb24 || pixelFormat == kPixelRgb32) mode = 3;
    }
  }
  CVideoDecoderChip* chip = decoder(n);
  if (chip) chip->SetColorSpace(mode, record->uiValue);
  return 1;
}

// The chip's state is read first and the stored value and range mode are laid over it, so what was
// asked for wins over what the chip reports. An empty slot returns 1 with the record untouched.
uint32_t CBoardSupport::GetColorGamut(ColorGamutRecord* record) {
  if (record == nullptr) return 0;
  const uint32_t n = record->uiDecoder;
  if (n < 4) {
    if (m_pDecoders[n] == nullptr) return 1;
    uint32_t space = 0, value = 0, supported = 0;
    m_pDecoders[n]->GetColorSpace(&space, &value);
    // Support can only come from the chip; the store has no part in it.
    m_pDecoders[n]->IsColorSpaceSupported(&supported);
    *record = {n, supported, value, space};
  } else {
    // Indexes from 4 up have no chip, so the fields start at 0; the store is still asked below and
    // may fill two of them.
    record->uiSupported = 0;
    record->uiValue = 0;
    record->uiRangeMode = 0;
  }
  if (m_pEeprom) {
    uint8_t byte = 0;
    // The byte is taken over only when the read reports success; otherwise the value gathered
    // above stands.
    if (m_pEeprom->GetSetting102(n, &byte)) record->uiValue = byte;
    byte = 0;
    if (m_pEeprom->GetSetting101(n, &byte)) record->uiRangeMode = byte;
  }
  return 1;
}

uint32_t CBoardSupport::ForwardDecoder59(uint32_t n, uint32_t value) {
  if (CVideoDecoderChip* chip = decoder(n)) chip->SetPllDivider(value);
  return 1;
}

uint32_t CBoardSupport::ForwardDecoder60(uint32_t n, uint32_t* value) {
  if (CVideoDecoderChip* chip = decoder(n)) chip->GetPllDivider(value);
  return 1;
}

uint32_t CBoardSupport::UpdateVideoGamut(uint32_t n, uint32_t* gamut) {
  if (CVideoDecoderChip* chip = decoder(n)) chip->GetInputColorSpace(n, gamut);
  return 1;
}

uint32_t CBoardSupport::SetDecoderOption(EqSettings* record) {
  if (record == nullptr) return 0;
  // The channel number doubles as the decoder index. Without a chip the call ends here and nothing
  // is stored.
  CVideoDecoderChip* chip = decoder(record->channel);
  if (chip == nullptr) return 1;
  chip->SetEq(record);
  if (CBoardEeprom* store = store_for_write()) {
    // The order of the initialisers matters: enable becomes flag, kind becomes valueA and value
    // becomes valueB, which GetDecoderOption unpacks in reverse. The record's value2 is not
    // stored.
    const Settings103Record stored = {record->enable, record->kind, record->channel, record->value};
    store->SetSettings103(&stored);
  }
  return 1;
}

uint32_t CBoardSupport::GetDecoderOption(EqSettings* record) {
  if (record == nullptr) return 0;
  CVideoDecoderChip* chip = decoder(record->channel);
  if (chip == nullptr) return 1;
  // The chip fills the record first, so its enable and kind remain as a fallback when the stored
  // words are 255.
  chip->GetEq(record);
  if (m_pEeprom) {
    Settings103Record stored = {0, 0, record->channel, 0};
    m_pEeprom->GetSettings103(&stored);
    // A word the store never held keeps the chip's.
    if (stored.flag != kUnsetByte) record->enable = stored.flag;
    if (stored.valueA != kUnsetByte) record->kind = stored.valueA;
    record->value = stored.valueB;
    record->value2 = stored.valueB;
  }
  return 1;
}

// ---- stored settings ----------------------------------------------------------------------------

uint32_t CBoardSupport::GetAutoStartFlag(uint8_t* flag) {
  if (m_pEeprom && flag) {
    // The store works on a 32-bit word, so the byte is widened first. Starting from the caller's
    // own value means that a read which writes nothing leaves the flag as it was.
    uint32_t value = *flag;
    m_pEeprom->GetAutoStartFlag(&value);
    *flag = static_cast<uint8_t>(value);
  }
  return 1;
}

uint32_t CBoardSupport::SetAutoStartFlag(uint32_t flag, uint32_t store) {
  // The store argument decides whether the flag is saved; the restore passes 0 because it has just
  // read the flag from there.
  if (store != 0 && m_pEeprom) m_pEeprom->SetAutoStartFlag(flag);
  return m_pFpga ? m_pFpga->EnableAutoStart(1) : 0;
}

uint32_t CBoardSupport::VerifyUserData(uint32_t offset, uint32_t length, uint8_t* bytes) {
  // The store takes the bytes before the length, the reverse of this method's own order.
  return m_pEeprom ? m_pEeprom->VerifyUserData(offset, bytes, length) : 0;
}

uint32_t CBoardSupport::SetUserData(uint32_t offset, uint8_t value) {
  return m_pEeprom ? m_pEeprom->WriteUserData(offset, &value, 1) : 0;
}

uint32_t CBoardSupport::SetTableByte(uint32_t index, uint8_t value) {
  if (m_pEeprom) m_pEeprom->SetTableByte(static_cast<int32_t>(index), value);
  return 1;
}

uint32_t CBoardSupport::GetTableByte(uint32_t index, uint8_t* value) {
  if (m_pEeprom && value) m_pEeprom->GetTableByte(static_cast<int32_t>(index), value);
  return 1;
}

uint32_t CBoardSupport::GetSignatureWord(uint32_t* word) {
  if (m_pEeprom && word) {
    // The word is split low byte first, so 0x11223344 becomes 44, 33, 22, 11, and it is joined in
    // the same order. Seeding from *word keeps the caller's value if the read writes nothing.
    uint8_t bytes[4] = {static_cast<uint8_t>(*word), static_cast<uint8_t>(*word >> 8),
                        static_cast<uint8_t>(*word >> 16), static_cast<uint8_t>(*word >> 24)};
    m_pEeprom->GetSetting136(bytes);
    *word = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  }
  return 1;
}

uint32_t CBoardSupport::SetSignatureWord(uint32_t word) {
  if (m_pEeprom == nullptr) return 1;
  // The byte order must match GetSignatureWord, or a stored word would come back with its bytes
  // reversed.
  const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  m_pEeprom->SetSetting136(bytes);
  // Each byte of the read-back buffer starts as the complement of the expected one, for example
  // 0xA5 for 0x5A. A read that fills nothing can therefore never pass as a match.
  uint8_t back[4] = {static_cast<uint8_t>(~bytes[0]), static_cast<uint8_t>(~bytes[1]), static_cast<uint8_t>(~bytes[2]),
                     static_cast<uint8_t>(~bytes[3])};
  m_pEeprom->GetSetting136(back);
  for (int i = 0; i < 4; ++i)
    if (back[i] != bytes[i]) return 0;
  return 1;
}

// Forms 63 and 65 write and read setting 239 for one channel; 64 and 66 do the same through the
// calls that take no channel.
uint32_t CBoardSupport::SetStoredByte63(uint32_t channel, uint8_t value) {
  return m_pEeprom ? m_pEeprom->SetChannelSetting239(channel, value) : 0;
}
uint32_t CBoardSupport::SetStoredByte64(uint8_t value) { return m_pEeprom ? m_pEeprom->SetSetting239(value) : 0; }
uint32_t CBoardSupport::GetStoredByte65(uint32_t channel, uint8_t* value) {
  return m_pEeprom ? m_pEeprom->GetChannelSetting239(channel, value) : 0;
}
uint32_t CBoardSupport::GetStoredByte66(uint8_t* value) { return m_pEeprom ? m_pEeprom->GetSetting239(value) : 0; }

uint32_t CBoardSupport::AccessCapturePinSetting(CapturePinSettingRequest* request) {
  if (request == nullptr) return 0;
  // The byte inside the request is passed by address, so a read leaves its answer in
  // request->value.
  return AccessPin(m_pEeprom, request->uiKind, request->uiWrite, request->uiChannel, kPinCapture, &request->value);
}

uint32_t CBoardSupport::AccessPinSetting(PinSettingRequest* request) {
  if (request == nullptr) return 0;
  return AccessPin(m_pEeprom, request->uiKind, request->uiWrite, request->uiChannel, request->uiPin, &request->value);
}

// Without a store there is nothing to flush and that counts as success, unlike the raw byte and
// block calls below, which return 0.
uint32_t CBoardSupport::FlushSettingsCache() { return m_pEeprom ? m_pEeprom->FlushCache() : 1; }

uint32_t CBoardSupport::WriteSettingByte(uint32_t address, uint8_t* bytes, uint32_t count) {
  return (m_pEeprom && bytes) ? m_pEeprom->WriteBytes(address, bytes, count) : 0;
}

uint32_t CBoardSupport::ReadSettingByte(uint32_t address, uint8_t* bytes, uint32_t count) {
  return (m_pEeprom && bytes) ? m_pEeprom->ReadBytes(address, bytes, count) : 0;
}

uint32_t CBoardSupport::WriteBlock1024(uint8_t* block) { return m_pEeprom ? m_pEeprom->WriteBlock1024(block) : 0; }
uint32_t CBoardSupport::ReadBlock1024(uint8_t* block) { return m_pEeprom ? m_pEeprom->ReadBlock1024(block) : 0; }

// The signal test is tied to decoder 1; an empty slot reads as no signal.
uint32_t CBoardSupport::ForwardChip55() { return m_pDecoders[1] ? m_pDecoders[1]->IsSignalPresent() : 0; }

uint32_t CBoardSupport::SetAudioDelay(uint32_t channel, uint32_t delay) {
  if (CBoardEeprom* store = store_for_write()) store->SetAudioDelay(channel, delay);
  return 1;
}

uint32_t CBoardSupport::GetAudioDelay(uint32_t channel, uint32_t* delay) {
  if (m_pEeprom && delay) {
    // The delay is kept as two bytes, low byte first: 300 is 0x2C and 0x01, joined as 44 + 256.
    // *delay changes only when the read succeeds, so a failed read also keeps its upper 16 bits.
    uint8_t bytes[2] = {static_cast<uint8_t>(*delay), static_cast<uint8_t>(*delay >> 8)};
    if (m_pEeprom->GetAudioDelay(channel, bytes)) *delay = static_cast<uint32_t>(bytes[0]) | bytes[1] << 8;
  }
  return 1;
}

uint32_t CBoardSupport::SetStoredOutputSyncType(uint32_t channel, uint32_t type) {
  if (CBoardEeprom* store = store_for_write()) store->SetOutputSyncType(channel, type);
  return 1;
}

uint32_t CBoardSupport::GetStoredByte102(uint32_t channel, uint32_t* type) {
  if (m_pEeprom && type) {
    // The store reads a single byte, so a local one stands between it and the caller's 32-bit
    // word, which is replaced whole on success and left alone on failure.
    uint8_t byte = static_cast<uint8_t>(*type);
    if (m_pEeprom->GetOutputSyncType(channel, &byte)) *type = byte;
  }
  return 1;
}

uint32_t CBoardSupport::SetStoredLoopBackMode(uint32_t channel, uint32_t mode) {
  if (CBoardEeprom* store = store_for_write()) store->SetLoopBackMode(channel, mode);
  return 1;
}

uint32_t CBoardSupport::GetStoredByte104(uint32_t channel, uint32_t* mode) {
  if (m_pEeprom && mode) {
    uint8_t byte = static_cast<uint8_t>(*mode);
    if (m_pEeprom->GetLoopBackMode(channel, &byte)) *mode = byte;
  }
  return 1;
}

uint32_t CBoardSupport::SetDdcStillFrame(uint32_t channel, uint32_t value) {
  if (CBoardEeprom* store = store_for_write()) store->SetDdcStillFrame(channel, value);
  return 1;
}

// ---- restore and defaults -----------------------------------------------------------------------

uint32_t CBoardSupport::RestoreBackedValue() {
  uint32_t value = 0;
  GetVideoStandard(&value);
  SetVideoStandard(value);
  // value is passed by reference as the shared scratch variable and comes back holding the last
  // setting read there.
  restore_routing_and_phases(value);
  for (uint32_t n = 0; n < 4; ++n) {
    GetVideoInputContrast(n, &value, 0);
    SetVideoInputContrast(n, value, 0, 0);
  }
  for (uint32_t n = 0; n < 4; ++n) {
    GetVideoInputBrightness(n, &value, 0);
    SetVideoInputBrightness(n, value, 0, 0);
  }
  for (uint32_t n = 0; n < 4; ++n) {
    GetVideoInputHue(n, &value, 0);
    SetVideoInputHue(n, value, 0, 0);
  }
  for (uint32_t n = 0; n < 4; ++n) {
    GetVideoInputSaturation(n, &value);
    SetVideoInputSaturation(n, value, 0);
  }
  restore_chroma_and_auto_start(value);
  return 1;
}

void CBoardSupport::restore_routing_and_phases(uint32_t& value) {
  GetVideoSource(0, &value);
  SetVideoSource(0, value);
  GetAudioSource(0, &value);
  SetAudioSource(0, value);
  // An output is set only when its getter returns non-zero, so an index without a stored route
  // adds nothing. The other settings here are written without such a test.
  for (uint32_t index = 0; index < 4; ++index)
    if (GetVideoOutput(0, index, &value)) SetVideoOutput(0, value);
  for (uint32_t index = 0; index < 4; ++index)
    if (GetAudioOutput(0, index, &value)) SetAudioOutput(0, value);
  for (uint32_t index = 0; index < 3; ++index) {
    GetLockMode(index, &value);
    SetLockMode(index, value);
  }
  GetLinePhase(&value);
  SetLinePhase(value);
  GetFieldPhase(&value);
  SetFieldPhase(value);
  GetCgOption84(&value);
  SetCgOption85(value);
  GetCgOption86(&value);
  SetCgOption87(value);
}

void CBoardSupport::restore_chroma_and_auto_start(uint32_t& value) {
  GetChromaPhase(&value);
  SetChromaPhase(static_cast<uint8_t>(value));
  uint8_t flag = 0;
  GetAutoStartFlag(&flag);
  // The 0 keeps the flag just read from being written to the store again.
  SetAutoStartFlag(flag, 0);
}

// Goes through the same setters as a user change, so the defaults reach the chips and, where
// store_for_write gives a store, replace the saved values too. A later RestoreBackedValue then
// brings back these defaults.
uint32_t CBoardSupport::RestoreDefault() {
  SetSyncMode(kDefaultSync);
  // Only lock index 0 gets a default, although the restore handles indexes 0 to 2.
  SetLockMode(0, kDefaultLockMode);
  SetVideoStandard(kDefaultStandardPal);
  SetVideoSource(0, kDefaultSource);
  SetCgOption87(kDefaultCgOption87);
  for (uint32_t n = 0; n < 4; ++n) SetVideoInputContrast(n, kDefaultPicture, 0, 0);
  for (uint32_t n = 0; n < 4; ++n) SetVideoInputBrightness(n, kDefaultPicture, 0, 0);
  for (uint32_t n = 0; n < 4; ++n) SetVideoInputHue(n, kDefaultPicture, 0, 0);
  for (uint32_t n = 0; n < 4; ++n) SetVideoInputSaturation(n, kDefaultPicture, 0);
  SetChromaPhase(kDefaultChromaPhase);
  SetCgOption85(kDefaultCgOption85);
  SetLinePhase(kDefaultLinePhase);
  SetFieldPhase(kDefaultFieldPhase);
  return 1;
}

uint32_t CBoardSupport::ResetChannelSettings() {
  if (m_pEeprom == nullptr) return 0;
  CBoardEeprom& store = *m_pEeprom;
  const uint32_t cache = store.m_CacheEnabled;
  // With the flag at zero, the writes and the read-back below run with the store's cache switched
  // off.
  store.m_CacheEnabled = 0;
  // Channel 0 alone is reset: setting 239 and deinterlace become 1, while flip, the four cuts and
  // the pin preferences become 0.
  store.SetChannelSetting239(0, 1);
  store.SetDeinterlace(0, 1);
  store.SetFlip(0, 0);
  store.SetVideoCutTopX(0, 0);
  store.SetVideoCutBottomX(0, 0);
  store.SetVideoCutTopY(0, 0);
  store.SetVideoCutBottomY(0, 0);
  for (uint32_t pin : {kPinCapture, kPinPreview}) {
    store.SetPinColorSpace(0, 0, pin);
    store.SetPinResolution(0, 0, pin);
    store.SetPinFrameRate(0, 0, pin);
  }

  // Each value read back; a byte that did not take fails the reset.
  uint8_t byte = 0xFF;
  // The getter runs while the arguments are evaluated, so byte is already filled when the body
  // compares it. The 0xFF set before each call matches neither 0 nor 1, so a getter that reports
  // success without writing still fails.
  auto expect = [&byte](uint32_t read, uint8_t want) { return read != 0 && byte == want; };
  if (!expect(store.GetChannelSetting239(0, &byte), 1)) return 0;
  byte = 0xFF;
  if (!expect(store.GetDeinterlace(0, &byte), 1)) return 0;
  byte = 0xFF;
  if (!expect(store.GetFlip(0, &byte), 0)) return 0;
  using CutGetter = uint32_t (CBoardEeprom::*)(uint32_t, uint8_t*);
  // The four cut getters share one signature, so a member pointer lets one loop check them. Each
  // cut is a two-byte word and both bytes must read back as 0.
  for (CutGetter get : {&CBoardEeprom::GetVideoCutTopX, &CBoardEeprom::GetVideoCutBottomX,
                        &CBoardEeprom::GetVideoCutTopY, &CBoardEeprom::GetVideoCutBottomY}) {
    uint8_t word[2] = {0xFF, 0xFF};
    if (!(store.*get)(0, word) || word[0] != 0 || word[1] != 0) return 0;
  }
  byte = 0xFF;
  if (!expect(store.GetPinColorSpace(0, &byte, kPinCapture), 0)) return 0;
  byte = 0xFF;
  if (!expect(store.GetPinResolution(0, &byte, kPinCapture), 0)) return 0;
  byte = 0xFF;
  if (!expect(store.GetPinFrameRate(0, &byte, kPinCapture), 0)) return 0;
  store.m_CacheEnabled = cache;
  return 1;
}

}  // namespace iosdk
