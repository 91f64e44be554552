#include "IOApi/Store/CBoardEeprom.h"

#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Bus/CGpioIicMaster.h"
#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Store/CRegShadowTable.h"
#include "Runtime/byte_order.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

// Byte addresses of the settings in block 0.
constexpr uint32_t kUserData = 0;
constexpr uint32_t kVideoModeOther = 56;  // also video standard and playback video mode
constexpr uint32_t kSyncMode = 57;
constexpr uint32_t kVideoSource = 58;
constexpr uint32_t kSetting59 = 59;
constexpr uint32_t kSetting60 = 60;
constexpr uint32_t kSetting61 = 61;
constexpr uint32_t kLinePhase = 62;
constexpr uint32_t kFieldPhase = 63;
constexpr uint32_t kSetting64 = 64;
constexpr uint32_t kSetting65 = 65;
constexpr uint32_t kSetting70 = 70;
constexpr uint32_t kCutTopX = 71;
constexpr uint32_t kCutBottomX = 73;
constexpr uint32_t kCutTopY = 75;
constexpr uint32_t kCutBottomY = 77;
constexpr uint32_t kAudioSource = 89;
constexpr uint32_t kVideoOutputValue = 90;
constexpr uint32_t kSetting94 = 94;
constexpr uint32_t kSetting95 = 95;
constexpr uint32_t kSetting96 = 96;
constexpr uint32_t kDeinterlace = 97;
constexpr uint32_t kFlip = 98;
constexpr uint32_t kSetting100 = 100;
constexpr uint32_t kSetting101 = 101;
constexpr uint32_t kSetting102 = 102;
constexpr uint32_t kSettings103 = 103;  // flag, value A at 104, value B at 105
constexpr uint32_t kAutoStart = 123;
constexpr uint32_t kBoardVersion = 124;
constexpr uint32_t kSetting136 = 136;
constexpr uint32_t kTableBytes = 140;
constexpr uint32_t kAudioDelay = 172;
constexpr uint32_t kDdcStillFrame = 174;
constexpr uint32_t kSaturationSub1 = 192;
constexpr uint32_t kVideoSourceCh1 = 208;
constexpr uint32_t kVideoOutputKey = 209;
constexpr uint32_t kAudioSourceCh1 = 213;
constexpr uint32_t kAudioOutputValue = 214;
constexpr uint32_t kAudioOutputKey = 218;
constexpr uint32_t kSetting222 = 222;
constexpr uint32_t kPinColorSpace = 224;  // capture pin; preview pin at +4
constexpr uint32_t kPinResolution = 225;
constexpr uint32_t kPinFrameRate = 226;
constexpr uint32_t kVideoModeCh0 = 227;  // also the capture video mode per channel
constexpr uint32_t kPreviewPinOffset = 4;
constexpr uint32_t kHwColorSpace = 235;
constexpr uint32_t kOutputSyncType = 236;
constexpr uint32_t kLoopBackMode = 237;
constexpr uint32_t kSetting239 = 239;
constexpr uint32_t kIdentity = 240;  // a (2), valid marker, b (2), c (4), d (4); most significant first
constexpr uint32_t kIdentityValid = 242;
constexpr uint32_t kLinePhaseHigh = 253;
constexpr uint32_t kFieldPhaseHigh = 254;
constexpr uint32_t kBlock1024 = 1024;

constexpr uint32_t kBrightness[4] = {66, 176, 180, 184};
constexpr uint32_t kContrast[4] = {67, 177, 181, 185};
constexpr uint32_t kSaturation[4] = {68, 178, 182, 186};
constexpr uint32_t kHue[4] = {69, 179, 183, 187};

constexpr uint32_t kChannels = CBoardEeprom::kSize / CBoardEeprom::kPageSize;

uint32_t Clamp(uint32_t value, uint32_t limit) { return value > limit ? limit : value; }

// Content of a result byte that no bus transfer wrote: what an erased or absent device reads.
constexpr uint8_t kUnread = 0xFF;

}  // namespace

CBoardEeprom::CBoardEeprom(CGpioIicMaster* bus) : m_pGpioBus(bus) {}

CBoardEeprom::CBoardEeprom(IIC_Oper* bus) : m_pIicOper(bus) {}

CBoardEeprom::CBoardEeprom(CA7Iic* bus, uint8_t writeDevice, uint8_t readDevice)
    : m_WriteDevice(writeDevice), m_ReadDevice(readDevice), m_pA7Iic(bus), m_PerChannelLayout(1) {}

CBoardEeprom::~CBoardEeprom() {
  delete m_pShadowTable;
}

// ---- bus access --------------------------------------------------------------------------------

void CBoardEeprom::BusWrite(uint8_t device, uint8_t sub, uint8_t byte) {
  if (m_pGpioBus) {
    m_pGpioBus->WriteRegisters(device, sub, &byte, 1);
  } else if (m_pIicOper) {
    m_pIicOper->Write(device, sub, &byte, 1);
  } else if (m_pA7Iic) {
    m_pA7Iic->Write(device, sub, &byte, 1);
  }
}

bool CBoardEeprom::BusRead(uint8_t device, uint8_t sub, uint8_t* byte) {
  if (m_pGpioBus) return m_pGpioBus->ReadRegisters(device, sub, byte, 1) != 0;
  if (m_pIicOper) return m_pIicOper->Read(device, sub, byte, 1) != 0;
  if (m_pA7Iic) return m_pA7Iic->Read(device, sub, byte, 1) != 0;
  return false;
}

bool CBoardEeprom::ReadByteChecked(uint32_t address, uint8_t* byte) {
  if (!RunFits(address, 1)) return false;
  m_Lock.Lock();
  const uint8_t device = static_cast<uint8_t>(m_ReadDevice | ((address & 0x700) >> 7));
  const bool ok = BusRead(device, static_cast<uint8_t>(address & 0xFF), byte);
  m_Lock.Unlock();
  return ok;
}

bool CBoardEeprom::RunFits(uint32_t address, uint32_t count) {
  return address < kSize && count <= kPageSize - (address % kPageSize);
}

bool CBoardEeprom::ChannelAddress(uint32_t channel, uint32_t address, uint32_t* out) {
  if (channel >= kChannels) return false;
  *out = channel * kPageSize + address;
  return true;
}

bool CBoardEeprom::UserRangeOk(uint32_t offset, uint32_t count) {
  return count != 0 && offset < kUserAreaSize && count <= kUserAreaSize - offset;
}

uint32_t CBoardEeprom::WriteBytes(uint32_t address, const uint8_t* data, uint32_t count) {
  if (!RunFits(address, count) || (count != 0 && !data)) return 0;
  if (cache_on()) return m_pShadowTable->Store(address, data, count);
  m_Lock.Lock();
  const uint8_t device = static_cast<uint8_t>(m_WriteDevice | ((address & 0x700) >> 7));
  const uint32_t sub = address & 0xFF;
  for (uint32_t i = 0; i < count; ++i) {
    BusWrite(device, static_cast<uint8_t>((sub + i) & 0xFF), data[i]);
    Sleep(kWriteCycleMs);
  }
  m_Lock.Unlock();
  return 1;
}

uint32_t CBoardEeprom::ReadBytes(uint32_t address, uint8_t* data, uint32_t count) {
  if (!RunFits(address, count) || (count != 0 && !data)) return 0;
  if (cache_on() && m_pShadowTable->Contains(address)) return m_pShadowTable->Fetch(address, data, count);
  m_Lock.Lock();
  const uint8_t device = static_cast<uint8_t>(m_ReadDevice | ((address & 0x700) >> 7));
  const uint32_t sub = address & 0xFF;
  bool all_read = true;
  for (uint32_t i = 0; i < count; ++i) {
    all_read = BusRead(device, static_cast<uint8_t>((sub + i) & 0xFF), &data[i]) && all_read;
  }
  if (cache_on() && all_read) m_pShadowTable->StoreRaw(address, data, count);
  m_Lock.Unlock();
  // A byte the bus could not read is reported: its caller keeps what it had.
  return all_read ? 1 : 0;
}

uint32_t CBoardEeprom::WriteBitField(uint32_t address, const uint32_t* value, uint32_t shift,
                                     uint32_t width) {
  if (!value || address >= kPageSize || width < 1 || width > 8 || shift > 7) return 0;
  const uint8_t sub = static_cast<uint8_t>(address);
  uint8_t byte = kUnread;
  m_Lock.Lock();
  BusRead(m_pIicOper ? m_ReadDevice : m_WriteDevice, sub, &byte);
  const uint32_t mask = (1u << width) - 1;
  byte = static_cast<uint8_t>((byte & ~(mask << shift)) | ((*value & mask) << shift));
  BusWrite(m_WriteDevice, sub, byte);
  Sleep(kWriteCycleMs);
  m_Lock.Unlock();
  return 1;
}

uint32_t CBoardEeprom::TestUserArea() {
  const uint32_t cacheEnabled = m_CacheEnabled;
  m_CacheEnabled = 0;
  uint32_t result = 1;
  for (uint32_t a = 0; a < kUserAreaSize; ++a) {
    const uint8_t v = static_cast<uint8_t>(a);
    WriteBytes(kUserData + a, &v, 1);
  }
  for (uint32_t a = 0; a < kUserAreaSize && result; ++a) {
    uint8_t v = kUnread;
    ReadBytes(kUserData + a, &v, 1);
    if (v != a) result = 0;
  }
  if (result) {
    const uint8_t erased = 0xFF;
    for (uint32_t a = 0; a < kUserAreaSize; ++a) WriteBytes(kUserData + a, &erased, 1);
    for (uint32_t a = 0; a < kUserAreaSize && result; ++a) {
      uint8_t v = 0;
      ReadBytes(kUserData + a, &v, 1);
      if (v < 0xFF) result = 0;
    }
  }
  m_CacheEnabled = cacheEnabled;
  return result;
}

uint32_t CBoardEeprom::FlushCache() {
  if (m_pShadowTable) m_pShadowTable->Replay();
  return 1;
}

// ---- helpers -----------------------------------------------------------------------------------

uint32_t CBoardEeprom::PutByte(uint32_t address, uint32_t value) {
  const uint8_t b = static_cast<uint8_t>(value);
  return WriteBytes(address, &b, 1);
}

uint32_t CBoardEeprom::PutWord(uint32_t address, uint32_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return WriteBytes(address, b, 2);
}

uint32_t CBoardEeprom::GetNumber(uint32_t address, uint32_t* value, uint32_t clamp) {
  if (!value) return 0;
  if (!RunFits(address, 1)) return 0;
  // A byte the bus could not read answers as an erased one.
  uint8_t b = kUnread;
  if (!ReadBytes(address, &b, 1)) b = kUnread;
  *value = Clamp(b, clamp);
  return 1;
}

uint32_t CBoardEeprom::PutChannelByte(uint32_t channel, uint32_t address, uint32_t value) {
  uint32_t at;
  if (!ChannelAddress(channel, address, &at)) return 0;
  return PutByte(at, value);
}

uint32_t CBoardEeprom::GetChannelBytes(uint32_t channel, uint32_t address, uint8_t* data,
                                       uint32_t count) {
  uint32_t at;
  if (!data || !ChannelAddress(channel, address, &at)) return 0;
  return ReadBytes(at, data, count);
}

uint32_t CBoardEeprom::PutOutput(uint32_t keyAddress, uint32_t valueAddress, uint32_t key,
                                 uint32_t index, uint32_t value) {
  if (index > 3) return 0;
  PutByte(keyAddress + index, key);
  return PutByte(valueAddress + index, value);
}

uint32_t CBoardEeprom::GetOutput(uint32_t keyAddress, uint32_t valueAddress, uint32_t key,
                                 uint32_t index, uint32_t* value) {
  if (index > 3 || !value) return 0;
  // A key or value that cannot be read is no stored output.
  uint8_t stored = kUnread;
  if (!ReadByteChecked(keyAddress + index, &stored) || stored != key) return 0;
  uint8_t b = kUnread;
  if (!ReadByteChecked(valueAddress + index, &b)) return 0;
  *value = b;
  return 1;
}

uint32_t CBoardEeprom::SetPhase(uint32_t lowAddress, uint32_t highAddress, uint32_t value) {
  if (m_pIicOper) {
    value = Clamp(value, 1023);
    PutByte(highAddress, value >> 8);
  } else {
    value = Clamp(value, 255);
  }
  return PutByte(lowAddress, value);
}

uint32_t CBoardEeprom::GetPhase(uint32_t lowAddress, uint32_t highAddress, uint32_t* value) {
  if (!value) return 0;
  uint8_t low = kUnread;
  ReadBytes(lowAddress, &low, 1);
  uint32_t result = low;
  if (m_pIicOper) {
    uint8_t high = kUnread;
    ReadBytes(highAddress, &high, 1);
    result |= static_cast<uint32_t>(high) << 8;
  }
  *value = result;
  return 1;
}

// ---- settings ----------------------------------------------------------------------------------

uint32_t CBoardEeprom::SetBoardVersion(const uint8_t* version) {
  return version ? WriteBytes(kBoardVersion, version, 4) : 0;
}

uint32_t CBoardEeprom::GetBoardVersion(uint8_t* version) {
  return version ? ReadBytes(kBoardVersion, version, 4) : 0;
}

uint32_t CBoardEeprom::SetBoardIdentity(uint32_t a, uint32_t valid, uint32_t b, uint32_t c,
                                        uint32_t d) {
  if (valid != 1) return 0;
  uint8_t record[13] = {static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a), 1,
                        static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b)};
  store_be32(record + 5, c);
  store_be32(record + 9, d);
  return WriteBytes(kIdentity, record, sizeof(record));
}

uint32_t CBoardEeprom::GetBoardIdentity(uint32_t* a, uint32_t* valid, uint32_t* b, uint32_t* c,
                                        uint32_t* d) {
  if (!a || !valid || !b || !c || !d) return 0;
  uint8_t marker = kUnread;
  ReadBytes(kIdentityValid, &marker, 1);
  *valid = marker;
  if (marker != 1) return 0;
  uint8_t r[13];
  for (uint8_t& x : r) x = kUnread;
  ReadBytes(kIdentity, r, sizeof(r));
  *a = static_cast<uint32_t>(r[0]) << 8 | r[1];
  *b = static_cast<uint32_t>(r[3]) << 8 | r[4];
  *c = load_be32(r + 5);
  *d = load_be32(r + 9);
  return 1;
}

uint32_t CBoardEeprom::SetAutoStartFlag(uint32_t value) { return PutByte(kAutoStart, value ? 1 : 0); }

uint32_t CBoardEeprom::GetAutoStartFlag(uint32_t* value) {
  if (!value) return 0;
  uint8_t b = kUnread;
  ReadBytes(kAutoStart, &b, 1);
  *value = b == 1 ? 1 : 0;
  return 1;
}

uint32_t CBoardEeprom::WriteUserData(uint32_t offset, const uint8_t* data, uint32_t count) {
  if (!data || !UserRangeOk(offset, count)) return 0;
  uint8_t readBack[kUserAreaSize];
  for (int attempt = 0; attempt < 4; ++attempt) {
    WriteBytes(kUserData + offset, data, count);
    readBack[0] = static_cast<uint8_t>(~data[0]);
    ReadBytes(kUserData + offset, readBack, count);
    if (readBack[0] == data[0]) return 1;
  }
  return 0;
}

uint32_t CBoardEeprom::ReadUserData(uint32_t offset, uint8_t* data, uint32_t count) {
  if (!data || !UserRangeOk(offset, count)) return 0;
  return ReadBytes(kUserData + offset, data, count);
}

uint32_t CBoardEeprom::VerifyUserData(uint32_t offset, const uint8_t* data, uint32_t count) {
  if (!data || !UserRangeOk(offset, count)) return 0;
  uint32_t result = 1;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t first = kUnread, second = kUnread;
    for (int pair = 0; pair < 10; ++pair) {
      // A byte that cannot be read matches nothing.
      if (!ReadByteChecked(kUserData + offset + i, &first) || !ReadByteChecked(kUserData + offset + i, &second))
        return 0;
      if (first == second) break;
    }
    if (first != second) return 0;
    if (first != data[i]) result = 0;
  }
  return result;
}

uint32_t CBoardEeprom::GetVideoMode(uint32_t channel, uint32_t* value) {
  if (!value) return 0;
  if (m_NoHardware) {
    *value = 1;
    return 1;
  }
  return GetNumber(channel == 0 ? kVideoModeCh0 : kVideoModeOther, value);
}

uint32_t CBoardEeprom::GetVideoStandard(uint32_t* value) {
  if (!value) return 0;
  if (m_NoHardware) {
    *value = 1;
    return 1;
  }
  return GetNumber(kVideoModeOther, value, 1);
}

uint32_t CBoardEeprom::SetVideoMode(uint32_t channel, uint32_t value) {
  return PutByte(channel == 0 ? kVideoModeCh0 : kVideoModeOther, value);
}

uint32_t CBoardEeprom::SetVideoStandard(uint32_t value) {
  return PutByte(kVideoModeOther, Clamp(value, 1));
}

uint32_t CBoardEeprom::GetCapVideoMode(uint32_t channel, uint32_t* value) {
  if (!value) return 0;
  if (m_NoHardware) {
    *value = 1;
    return 1;
  }
  uint32_t at;
  if (!ChannelAddress(channel, kVideoModeCh0, &at)) return 0;
  return GetNumber(at, value);
}

uint32_t CBoardEeprom::SetCapVideoMode(uint32_t channel, uint32_t value) {
  return PutChannelByte(channel, kVideoModeCh0, value);
}

uint32_t CBoardEeprom::GetPlayVideoMode(uint32_t channel, uint32_t* value) {
  if (!value) return 0;
  if (m_NoHardware) {
    *value = 1;
    return 1;
  }
  uint32_t at;
  if (!ChannelAddress(channel, kVideoModeOther, &at)) return 0;
  return GetNumber(at, value);
}

uint32_t CBoardEeprom::SetPlayVideoMode(uint32_t channel, uint32_t value) {
  return PutChannelByte(channel, kVideoModeOther, value);
}

uint32_t CBoardEeprom::GetSyncMode(uint32_t* value) { return GetNumber(kSyncMode, value); }

uint32_t CBoardEeprom::SetSyncMode(uint32_t value) { return PutByte(kSyncMode, value); }

uint32_t CBoardEeprom::GetSource(uint32_t channel, uint32_t address, uint32_t address_ch1, uint32_t* value) {
  if (m_PerChannelLayout) {
    uint32_t at;
    if (!ChannelAddress(channel, address, &at)) return 0;
    return GetNumber(at, value);
  }
  // Without the per-channel layout only channels 0 and 1 have a place.
  if (channel > 1) return 0;
  return GetNumber(channel == 0 ? address : address_ch1, value);
}

uint32_t CBoardEeprom::SetSource(uint32_t channel, uint32_t address, uint32_t address_ch1, uint32_t value) {
  if (m_PerChannelLayout) return PutChannelByte(channel, address, value);
  if (channel > 1) return 0;
  return PutByte(channel == 0 ? address : address_ch1, value);
}

uint32_t CBoardEeprom::GetVideoSource(uint32_t channel, uint32_t* value) {
  return GetSource(channel, kVideoSource, kVideoSourceCh1, value);
}

uint32_t CBoardEeprom::SetVideoSource(uint32_t channel, uint32_t value) {
  return SetSource(channel, kVideoSource, kVideoSourceCh1, value);
}

uint32_t CBoardEeprom::GetVideoOutput(uint32_t key, uint32_t index, uint32_t* value) {
  return GetOutput(kVideoOutputKey, kVideoOutputValue, key, index, value);
}

uint32_t CBoardEeprom::SetVideoOutput(uint32_t key, uint32_t index, uint32_t value) {
  return PutOutput(kVideoOutputKey, kVideoOutputValue, key, index, value);
}

uint32_t CBoardEeprom::GetSetting59(uint32_t* value) { return GetNumber(kSetting59, value, 3); }
uint32_t CBoardEeprom::SetSetting59(uint32_t value) { return PutByte(kSetting59, Clamp(value, 3)); }
uint32_t CBoardEeprom::GetSetting60(uint32_t* value) { return GetNumber(kSetting60, value, 1); }
uint32_t CBoardEeprom::SetSetting60(uint32_t value) { return PutByte(kSetting60, Clamp(value, 1)); }

uint32_t CBoardEeprom::GetAudioSource(uint32_t channel, uint32_t* value) {
  return GetSource(channel, kAudioSource, kAudioSourceCh1, value);
}

uint32_t CBoardEeprom::SetAudioSource(uint32_t channel, uint32_t value) {
  return SetSource(channel, kAudioSource, kAudioSourceCh1, value);
}

uint32_t CBoardEeprom::GetAudioOutput(uint32_t key, uint32_t index, uint32_t* value) {
  return GetOutput(kAudioOutputKey, kAudioOutputValue, key, index, value);
}

uint32_t CBoardEeprom::SetAudioOutput(uint32_t key, uint32_t index, uint32_t value) {
  return PutOutput(kAudioOutputKey, kAudioOutputValue, key, index, value);
}

uint32_t CBoardEeprom::GetSetting61(uint32_t* value) { return GetNumber(kSetting61, value); }
uint32_t CBoardEeprom::SetSetting61(uint32_t value) { return PutByte(kSetting61, Clamp(value, 255)); }

uint32_t CBoardEeprom::GetLinePhase(uint32_t* value) {
  return GetPhase(kLinePhase, kLinePhaseHigh, value);
}
uint32_t CBoardEeprom::SetLinePhase(uint32_t value) {
  return SetPhase(kLinePhase, kLinePhaseHigh, value);
}
uint32_t CBoardEeprom::GetFieldPhase(uint32_t* value) {
  return GetPhase(kFieldPhase, kFieldPhaseHigh, value);
}
uint32_t CBoardEeprom::SetFieldPhase(uint32_t value) {
  return SetPhase(kFieldPhase, kFieldPhaseHigh, value);
}

uint32_t CBoardEeprom::GetSetting64(uint32_t* value) { return GetNumber(kSetting64, value); }
uint32_t CBoardEeprom::SetSetting64(uint32_t value) { return PutByte(kSetting64, Clamp(value, 255)); }
uint32_t CBoardEeprom::GetSetting70(uint32_t* value) { return GetNumber(kSetting70, value, 5); }
uint32_t CBoardEeprom::SetSetting70(uint32_t value) { return PutByte(kSetting70, Clamp(value, 5)); }
uint32_t CBoardEeprom::GetSetting65(uint32_t* value) { return GetNumber(kSetting65, value, 1); }
uint32_t CBoardEeprom::SetSetting65(uint32_t value) { return PutByte(kSetting65, Clamp(value, 1)); }

uint32_t CBoardEeprom::GetContrast(uint32_t channel, uint32_t* value) {
  return channel > 3 ? 0 : GetNumber(kContrast[channel], value);
}
uint32_t CBoardEeprom::SetContrast(uint32_t channel, uint32_t value) {
  return channel > 3 ? 0 : PutByte(kContrast[channel], Clamp(value, 255));
}
uint32_t CBoardEeprom::GetBrightness(uint32_t channel, uint32_t* value) {
  return channel > 3 ? 0 : GetNumber(kBrightness[channel], value);
}
uint32_t CBoardEeprom::SetBrightness(uint32_t channel, uint32_t value) {
  return channel > 3 ? 0 : PutByte(kBrightness[channel], Clamp(value, 255));
}
uint32_t CBoardEeprom::GetHue(uint32_t channel, uint32_t* value) {
  return channel > 3 ? 0 : GetNumber(kHue[channel], value);
}
uint32_t CBoardEeprom::SetHue(uint32_t channel, uint32_t value) {
  return channel > 3 ? 0 : PutByte(kHue[channel], Clamp(value, 255));
}
uint32_t CBoardEeprom::GetSaturation(uint32_t channel, uint32_t subId, uint32_t* value) {
  if (channel > 3) return 0;
  return GetNumber(subId == 0 ? kSaturation[channel] : kSaturationSub1 + channel, value);
}
uint32_t CBoardEeprom::SetSaturation(uint32_t channel, uint32_t subId, uint32_t value) {
  if (channel > 3) return 0;
  return PutByte(subId == 0 ? kSaturation[channel] : kSaturationSub1 + channel, Clamp(value, 255));
}

uint32_t CBoardEeprom::SetSetting94(uint32_t value) { return PutByte(kSetting94, Clamp(value, 255)); }
uint32_t CBoardEeprom::GetSetting94(uint32_t* value) { return GetNumber(kSetting94, value); }
uint32_t CBoardEeprom::SetSetting95(uint32_t value) { return PutByte(kSetting95, Clamp(value, 255)); }
uint32_t CBoardEeprom::GetSetting95(uint32_t* value) { return GetNumber(kSetting95, value); }

uint32_t CBoardEeprom::SetSetting96(uint32_t value) { return PutByte(kSetting96, value); }
uint32_t CBoardEeprom::GetSetting96(uint8_t* value) {
  return value ? ReadBytes(kSetting96, value, 1) : 0;
}
uint32_t CBoardEeprom::SetSetting100(uint32_t value) { return PutByte(kSetting100, value); }
uint32_t CBoardEeprom::GetSetting100(uint8_t* value) {
  return value ? ReadBytes(kSetting100, value, 1) : 0;
}
uint32_t CBoardEeprom::SetSetting222(const uint8_t* bytes) {
  return bytes ? WriteBytes(kSetting222, bytes, 2) : 0;
}
uint32_t CBoardEeprom::GetSetting222(uint8_t* bytes) {
  return bytes ? ReadBytes(kSetting222, bytes, 2) : 0;
}

uint32_t CBoardEeprom::SetChannelSetting239(uint32_t channel, uint32_t value) {
  return PutChannelByte(channel, kSetting239, value);
}
uint32_t CBoardEeprom::SetSetting239(uint32_t value) { return PutByte(kSetting239, value); }
uint32_t CBoardEeprom::GetChannelSetting239(uint32_t channel, uint8_t* value) {
  return GetChannelBytes(channel, kSetting239, value, 1);
}
uint32_t CBoardEeprom::GetSetting239(uint8_t* value) {
  return value ? ReadBytes(kSetting239, value, 1) : 0;
}

uint32_t CBoardEeprom::SetDeinterlace(uint32_t channel, uint32_t value) {
  return PutChannelByte(channel, kDeinterlace, value);
}
uint32_t CBoardEeprom::GetDeinterlace(uint32_t channel, uint8_t* value) {
  return GetChannelBytes(channel, kDeinterlace, value, 1);
}
uint32_t CBoardEeprom::SetFlip(uint32_t channel, uint32_t value) {
  return PutChannelByte(channel, kFlip, value);
}
uint32_t CBoardEeprom::GetFlip(uint32_t channel, uint8_t* value) {
  return GetChannelBytes(channel, kFlip, value, 1);
}

#define IOSDK_CUT_ACCESSORS(Name, address)                                         \
  uint32_t CBoardEeprom::Set##Name(uint32_t channel, uint32_t value) {             \
    uint32_t at;                                                                   \
    return ChannelAddress(channel, address, &at) ? PutWord(at, value) : 0;         \
  }                                                                                \
  uint32_t CBoardEeprom::Get##Name(uint32_t channel, uint8_t* value) {             \
    return GetChannelBytes(channel, address, value, 2);                            \
  }
IOSDK_CUT_ACCESSORS(VideoCutTopX, kCutTopX)
IOSDK_CUT_ACCESSORS(VideoCutBottomX, kCutBottomX)
IOSDK_CUT_ACCESSORS(VideoCutTopY, kCutTopY)
IOSDK_CUT_ACCESSORS(VideoCutBottomY, kCutBottomY)
#undef IOSDK_CUT_ACCESSORS

uint32_t CBoardEeprom::SetPinColorSpace(uint32_t channel, uint32_t value, uint32_t pin) {
  return PutChannelByte(channel, kPinColorSpace + (pin ? kPreviewPinOffset : 0), value);
}
uint32_t CBoardEeprom::GetPinColorSpace(uint32_t channel, uint8_t* value, uint32_t pin) {
  return GetChannelBytes(channel, kPinColorSpace + (pin ? kPreviewPinOffset : 0), value, 1);
}
uint32_t CBoardEeprom::SetPinResolution(uint32_t channel, uint32_t value, uint32_t pin) {
  return PutChannelByte(channel, kPinResolution + (pin ? kPreviewPinOffset : 0), value);
}
uint32_t CBoardEeprom::GetPinResolution(uint32_t channel, uint8_t* value, uint32_t pin) {
  return GetChannelBytes(channel, kPinResolution + (pin ? kPreviewPinOffset : 0), value, 1);
}
uint32_t CBoardEeprom::SetPinFrameRate(uint32_t channel, uint32_t value, uint32_t pin) {
  return PutChannelByte(channel, kPinFrameRate + (pin ? kPreviewPinOffset : 0), value);
}
uint32_t CBoardEeprom::GetPinFrameRate(uint32_t channel, uint8_t* value, uint32_t pin) {
  return GetChannelBytes(channel, kPinFrameRate + (pin ? kPreviewPinOffset : 0), value, 1);
}

uint32_t CBoardEeprom::SetTableByte(int32_t index, uint32_t value) {
  if (index < 0 || index > 31) return 0;
  return PutByte(kTableBytes + static_cast<uint32_t>(index), value);
}
uint32_t CBoardEeprom::GetTableByte(int32_t index, uint8_t* value) {
  if (index < 0 || index > 31 || !value) return 0;
  return ReadBytes(kTableBytes + static_cast<uint32_t>(index), value, 1);
}

uint32_t CBoardEeprom::GetSetting136(uint8_t* bytes) {
  return bytes ? ReadBytes(kSetting136, bytes, 4) : 0;
}
uint32_t CBoardEeprom::SetSetting136(const uint8_t* bytes) {
  return bytes ? WriteBytes(kSetting136, bytes, 4) : 0;
}

uint32_t CBoardEeprom::WriteBlock1024(const uint8_t* bytes) {
  return bytes ? WriteBytes(kBlock1024, bytes, kPageSize) : 0;
}
uint32_t CBoardEeprom::ReadBlock1024(uint8_t* bytes) {
  return bytes ? ReadBytes(kBlock1024, bytes, kPageSize) : 0;
}

uint32_t CBoardEeprom::SetHwColorSpace(uint32_t channel, uint32_t value) {
  return PutChannelByte(channel, kHwColorSpace, value);
}
uint32_t CBoardEeprom::GetHwColorSpace(uint32_t channel, uint8_t* value) {
  return GetChannelBytes(channel, kHwColorSpace, value, 1);
}
uint32_t CBoardEeprom::SetSetting102(uint32_t channel, uint32_t value) {
  return PutChannelByte(channel, kSetting102, value);
}
uint32_t CBoardEeprom::GetSetting102(uint32_t channel, uint8_t* value) {
  return GetChannelBytes(channel, kSetting102, value, 1);
}
uint32_t CBoardEeprom::SetSetting101(uint32_t channel, uint32_t value) {
  return PutChannelByte(channel, kSetting101, value);
}
uint32_t CBoardEeprom::GetSetting101(uint32_t channel, uint8_t* value) {
  return GetChannelBytes(channel, kSetting101, value, 1);
}

uint32_t CBoardEeprom::SetSettings103(const Settings103Record* record) {
  uint32_t at;
  if (!record || !ChannelAddress(record->channel, kSettings103, &at)) return 0;
  const uint8_t bytes[3] = {static_cast<uint8_t>(record->flag ? 1 : 0),
                            static_cast<uint8_t>(record->valueA),
                            static_cast<uint8_t>(record->valueB)};
  return WriteBytes(at, bytes, 3);
}

uint32_t CBoardEeprom::GetSettings103(Settings103Record* record) {
  uint32_t at;
  if (!record || !ChannelAddress(record->channel, kSettings103, &at)) return 0;
  uint8_t bytes[3] = {kUnread, kUnread, kUnread};
  ReadBytes(at, bytes, 3);
  record->flag = bytes[0];
  record->valueA = bytes[1];
  record->valueB = bytes[2];
  return 1;
}

uint32_t CBoardEeprom::SetAudioDelay(uint32_t channel, uint32_t value) {
  uint32_t at;
  return ChannelAddress(channel, kAudioDelay, &at) ? PutWord(at, value) : 0;
}
uint32_t CBoardEeprom::GetAudioDelay(uint32_t channel, uint8_t* value) {
  return GetChannelBytes(channel, kAudioDelay, value, 2);
}
uint32_t CBoardEeprom::SetOutputSyncType(uint32_t channel, uint32_t value) {
  return PutChannelByte(channel, kOutputSyncType, value);
}
uint32_t CBoardEeprom::GetOutputSyncType(uint32_t channel, uint8_t* value) {
  return GetChannelBytes(channel, kOutputSyncType, value, 1);
}
uint32_t CBoardEeprom::SetLoopBackMode(uint32_t channel, uint32_t value) {
  return PutChannelByte(channel, kLoopBackMode, value);
}
uint32_t CBoardEeprom::GetLoopBackMode(uint32_t channel, uint8_t* value) {
  return GetChannelBytes(channel, kLoopBackMode, value, 1);
}
uint32_t CBoardEeprom::SetDdcStillFrame(uint32_t channel, uint32_t value) {
  return PutChannelByte(channel, kDdcStillFrame, value);
}

}  // namespace iosdk
