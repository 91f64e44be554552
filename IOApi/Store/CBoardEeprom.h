// Board settings store over the card's 2 KB serial EEPROM (24C16 addressing: eight 256-byte
// blocks, the block number carried in bits 1-3 of the I2C device address).
//
// Every setting lives at a fixed byte address of block 0; settings kept per channel repeat at
// channel * 256 + that address. Each byte is one bus transaction; every byte written is followed
// by the device's 20 ms write cycle.
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CA7Iic;
class CGpioIicMaster;
class CRegShadowTable;
class IIC_Oper;

// Channel record of settings 103-105: flag, value A, channel, value B.
struct Settings103Record {
  uint32_t flag;
  uint32_t valueA;
  uint32_t channel;
  uint32_t valueB;
};
static_assert(sizeof(Settings103Record) == 16);

class CBoardEeprom : public PoolObject {
 public:
  static constexpr uint32_t kSize = 2048;
  static constexpr uint32_t kPageSize = 256;
  static constexpr uint32_t kUserAreaSize = 48;
  static constexpr uint32_t kWriteCycleMs = 20;

  // Over a bit-banged bus or an IIC_Oper master: the model class sets the device addresses.
  explicit CBoardEeprom(CGpioIicMaster* bus);
  explicit CBoardEeprom(IIC_Oper* bus);
  // Over the A7 FPGA's master, with the per-channel layout of the A7 cards.
  CBoardEeprom(CA7Iic* bus, uint8_t writeDevice, uint8_t readDevice);
  virtual ~CBoardEeprom();
  CBoardEeprom(const CBoardEeprom&) = delete;
  CBoardEeprom& operator=(const CBoardEeprom&) = delete;

  // Byte runs inside one 256-byte block. Refused (0, no bus traffic) when the run leaves the
  // block of its start address or the device; otherwise a write answers 1 whatever the bus
  // reported and a read 1 when the bus read every byte, else 0. With a shadow
  // table and the cache switch on, writes go to the table (its result) and reads are answered from
  // it where it holds the address; a read of every byte from the device is recorded in it.
  uint32_t WriteBytes(uint32_t address, const uint8_t* data, uint32_t count);
  uint32_t ReadBytes(uint32_t address, uint8_t* data, uint32_t count);
  // Replaces bits shift .. shift + width - 1 of byte `address` (block 0) with the low bits of *value.
  uint32_t WriteBitField(uint32_t address, const uint32_t* value, uint32_t shift, uint32_t width);
  // Write and read-back test of bytes 0-47; leaves them at 0xFF.
  uint32_t TestUserArea();
  uint32_t FlushCache();

  virtual uint32_t SetBoardVersion(const uint8_t* version);
  virtual uint32_t GetBoardVersion(uint8_t* version);
  virtual uint32_t SetBoardIdentity(uint32_t a, uint32_t valid, uint32_t b, uint32_t c, uint32_t d);
  virtual uint32_t GetBoardIdentity(uint32_t* a, uint32_t* valid, uint32_t* b, uint32_t* c,
                                    uint32_t* d);
  virtual uint32_t SetAutoStartFlag(uint32_t value);
  virtual uint32_t GetAutoStartFlag(uint32_t* value);
  virtual uint32_t WriteUserData(uint32_t offset, const uint8_t* data, uint32_t count);
  virtual uint32_t ReadUserData(uint32_t offset, uint8_t* data, uint32_t count);
  virtual uint32_t VerifyUserData(uint32_t offset, const uint8_t* data, uint32_t count);
  virtual uint32_t GetVideoMode(uint32_t channel, uint32_t* value);
  virtual uint32_t GetVideoStandard(uint32_t* value);
  virtual uint32_t SetVideoMode(uint32_t channel, uint32_t value);
  virtual uint32_t SetVideoStandard(uint32_t value);
  virtual uint32_t GetCapVideoMode(uint32_t channel, uint32_t* value);
  virtual uint32_t SetCapVideoMode(uint32_t channel, uint32_t value);
  virtual uint32_t GetPlayVideoMode(uint32_t channel, uint32_t* value);
  virtual uint32_t SetPlayVideoMode(uint32_t channel, uint32_t value);
  virtual uint32_t GetSyncMode(uint32_t* value);
  virtual uint32_t SetSyncMode(uint32_t value);
  virtual uint32_t GetVideoSource(uint32_t channel, uint32_t* value);
  virtual uint32_t SetVideoSource(uint32_t channel, uint32_t value);
  virtual uint32_t GetVideoOutput(uint32_t key, uint32_t index, uint32_t* value);
  virtual uint32_t SetVideoOutput(uint32_t key, uint32_t index, uint32_t value);
  virtual uint32_t GetSetting59(uint32_t* value);
  virtual uint32_t SetSetting59(uint32_t value);
  virtual uint32_t GetSetting60(uint32_t* value);
  virtual uint32_t SetSetting60(uint32_t value);
  virtual uint32_t GetAudioSource(uint32_t channel, uint32_t* value);
  virtual uint32_t SetAudioSource(uint32_t channel, uint32_t value);
  virtual uint32_t GetAudioOutput(uint32_t key, uint32_t index, uint32_t* value);
  virtual uint32_t SetAudioOutput(uint32_t key, uint32_t index, uint32_t value);
  virtual uint32_t GetSetting61(uint32_t* value);
  virtual uint32_t SetSetting61(uint32_t value);
  virtual uint32_t GetLinePhase(uint32_t* value);
  virtual uint32_t SetLinePhase(uint32_t value);
  virtual uint32_t GetFieldPhase(uint32_t* value);
  virtual uint32_t SetFieldPhase(uint32_t value);
  virtual uint32_t GetSetting64(uint32_t* value);
  virtual uint32_t SetSetting64(uint32_t value);
  virtual uint32_t GetSetting70(uint32_t* value);
  virtual uint32_t SetSetting70(uint32_t value);
  virtual uint32_t GetSetting65(uint32_t* value);
  virtual uint32_t SetSetting65(uint32_t value);
  virtual uint32_t GetContrast(uint32_t channel, uint32_t* value);
  virtual uint32_t SetContrast(uint32_t channel, uint32_t value);
  virtual uint32_t GetBrightness(uint32_t channel, uint32_t* value);
  virtual uint32_t SetBrightness(uint32_t channel, uint32_t value);
  virtual uint32_t GetHue(uint32_t channel, uint32_t* value);
  virtual uint32_t SetHue(uint32_t channel, uint32_t value);
  virtual uint32_t GetSaturation(uint32_t channel, uint32_t subId, uint32_t* value);
  virtual uint32_t SetSaturation(uint32_t channel, uint32_t subId, uint32_t value);
  virtual uint32_t SetSetting94(uint32_t value);
  virtual uint32_t GetSetting94(uint32_t* value);
  virtual uint32_t SetSetting95(uint32_t value);
  virtual uint32_t GetSetting95(uint32_t* value);
  virtual uint32_t SetSetting96(uint32_t value);
  virtual uint32_t GetSetting96(uint8_t* value);
  virtual uint32_t SetSetting100(uint32_t value);
  virtual uint32_t GetSetting100(uint8_t* value);
  virtual uint32_t SetSetting222(const uint8_t* bytes);
  virtual uint32_t GetSetting222(uint8_t* bytes);
  virtual uint32_t SetChannelSetting239(uint32_t channel, uint32_t value);
  virtual uint32_t SetSetting239(uint32_t value);
  virtual uint32_t GetChannelSetting239(uint32_t channel, uint8_t* value);
  virtual uint32_t GetSetting239(uint8_t* value);
  virtual uint32_t SetDeinterlace(uint32_t channel, uint32_t value);
  virtual uint32_t GetDeinterlace(uint32_t channel, uint8_t* value);
  virtual uint32_t SetFlip(uint32_t channel, uint32_t value);
  virtual uint32_t GetFlip(uint32_t channel, uint8_t* value);
  // Cut values: 2 bytes each, least significant first.
  virtual uint32_t SetVideoCutTopX(uint32_t channel, uint32_t value);
  virtual uint32_t GetVideoCutTopX(uint32_t channel, uint8_t* value);
  virtual uint32_t SetVideoCutBottomX(uint32_t channel, uint32_t value);
  virtual uint32_t GetVideoCutBottomX(uint32_t channel, uint8_t* value);
  virtual uint32_t SetVideoCutTopY(uint32_t channel, uint32_t value);
  virtual uint32_t GetVideoCutTopY(uint32_t channel, uint8_t* value);
  virtual uint32_t SetVideoCutBottomY(uint32_t channel, uint32_t value);
  virtual uint32_t GetVideoCutBottomY(uint32_t channel, uint8_t* value);
  virtual uint32_t SetPinColorSpace(uint32_t channel, uint32_t value, uint32_t pin);
  virtual uint32_t GetPinColorSpace(uint32_t channel, uint8_t* value, uint32_t pin);
  virtual uint32_t SetPinResolution(uint32_t channel, uint32_t value, uint32_t pin);
  virtual uint32_t GetPinResolution(uint32_t channel, uint8_t* value, uint32_t pin);
  virtual uint32_t SetPinFrameRate(uint32_t channel, uint32_t value, uint32_t pin);
  virtual uint32_t GetPinFrameRate(uint32_t channel, uint8_t* value, uint32_t pin);
  virtual uint32_t SetTableByte(int32_t index, uint32_t value);
  virtual uint32_t GetTableByte(int32_t index, uint8_t* value);
  virtual uint32_t GetSetting136(uint8_t* bytes);
  virtual uint32_t SetSetting136(const uint8_t* bytes);
  virtual uint32_t WriteBlock1024(const uint8_t* bytes);
  virtual uint32_t ReadBlock1024(uint8_t* bytes);
  virtual uint32_t SetHwColorSpace(uint32_t channel, uint32_t value);
  virtual uint32_t GetHwColorSpace(uint32_t channel, uint8_t* value);
  virtual uint32_t SetSetting102(uint32_t channel, uint32_t value);
  virtual uint32_t GetSetting102(uint32_t channel, uint8_t* value);
  virtual uint32_t SetSetting101(uint32_t channel, uint32_t value);
  virtual uint32_t GetSetting101(uint32_t channel, uint8_t* value);
  virtual uint32_t SetSettings103(const Settings103Record* record);
  virtual uint32_t GetSettings103(Settings103Record* record);
  // Audio delay in milliseconds: 2 bytes, least significant first.
  virtual uint32_t SetAudioDelay(uint32_t channel, uint32_t value);
  virtual uint32_t GetAudioDelay(uint32_t channel, uint8_t* value);
  virtual uint32_t SetOutputSyncType(uint32_t channel, uint32_t value);
  virtual uint32_t GetOutputSyncType(uint32_t channel, uint8_t* value);
  virtual uint32_t SetLoopBackMode(uint32_t channel, uint32_t value);
  virtual uint32_t GetLoopBackMode(uint32_t channel, uint8_t* value);
  virtual uint32_t SetDdcStillFrame(uint32_t channel, uint32_t value);

  // Configuration (set by the card model classes and the board support).
  uint8_t m_WriteDevice = 0;
  uint8_t m_ReadDevice = 0;
  CGpioIicMaster* m_pGpioBus = nullptr;
  IIC_Oper* m_pIicOper = nullptr;
  CA7Iic* m_pA7Iic = nullptr;
  // Every constructor leaves the cache switch off and builds no table; the store deletes a table
  // it is given.
  uint32_t m_CacheEnabled = 0;
  CRegShadowTable* m_pShadowTable = nullptr;
  CCriticalSection m_Lock;
  uint32_t m_NoHardware = 0;
  uint32_t m_PerChannelLayout = 0;

 private:
  bool cache_on() const { return m_pShadowTable && m_CacheEnabled; }
  void BusWrite(uint8_t device, uint8_t sub, uint8_t byte);
  // False when no bus is set or the bus reported the transfer as failed.
  bool BusRead(uint8_t device, uint8_t sub, uint8_t* byte);
  // One byte of page `address`; false when the bus read failed (the byte is then not a reading).
  bool ReadByteChecked(uint32_t address, uint8_t* byte);
  static bool RunFits(uint32_t address, uint32_t count);
  static bool ChannelAddress(uint32_t channel, uint32_t address, uint32_t* out);
  static bool UserRangeOk(uint32_t offset, uint32_t count);

  // One byte (the value's low byte) / two bytes (least significant first).
  uint32_t PutByte(uint32_t address, uint32_t value);
  uint32_t PutWord(uint32_t address, uint32_t value);
  // Reads one byte and stores it zero-extended, at most `clamp`.
  uint32_t GetNumber(uint32_t address, uint32_t* value, uint32_t clamp = 0xFF);
  uint32_t PutChannelByte(uint32_t channel, uint32_t address, uint32_t value);
  // A setting kept per channel block, or at two fixed places for channels 0 and 1.
  uint32_t GetSource(uint32_t channel, uint32_t address, uint32_t address_ch1, uint32_t* value);
  uint32_t SetSource(uint32_t channel, uint32_t address, uint32_t address_ch1, uint32_t value);
  uint32_t GetChannelBytes(uint32_t channel, uint32_t address, uint8_t* data, uint32_t count);
  uint32_t PutOutput(uint32_t keyAddress, uint32_t valueAddress, uint32_t key, uint32_t index,
                     uint32_t value);
  uint32_t GetOutput(uint32_t keyAddress, uint32_t valueAddress, uint32_t key, uint32_t index,
                     uint32_t* value);
  uint32_t SetPhase(uint32_t lowAddress, uint32_t highAddress, uint32_t value);
  uint32_t GetPhase(uint32_t lowAddress, uint32_t highAddress, uint32_t* value);
};

}  // namespace iosdk
