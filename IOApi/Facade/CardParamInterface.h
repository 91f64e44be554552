// Primary base of the facade object: the stored-parameter interface.
//
// Each operation reads or writes one stored setting of a channel, byte `code` of the channel's
// 256-byte block of the settings EEPROM ((channel << 8) | code), through a card-parameter block of
// the owner. Only CIoAPI::AttachParamInterface sets the owner; until then every operation answers
// false without touching the card. Nothing in the driver attaches it.
#pragma once

#include <cstdint>

#include "AVStreamDriver/Runtime/pool_object.h"

// Card-parameter commands the driver sends.
enum : uint32_t {
  IOAPI_CMD_GET_SYNC_LOCK = 102,
  IOAPI_CMD_READ_SENSOR = 103,
  IOAPI_CMD_REFRESH_SETTINGS = 104,
  IOAPI_CMD_WRITE_SETTINGS = 105,
  IOAPI_CMD_READ_SETTINGS = 106,
  IOAPI_CMD_EXECUTE = 108,
  IOAPI_CMD_GET_VALUE64 = 111,
  IOAPI_CMD_SET_COLOR_GAMUT = 119,
  IOAPI_CMD_GET_COLOR_GAMUT = 120,
  IOAPI_CMD_SET_EQ = 123,
  IOAPI_CMD_GET_EQ = 124,
};

struct IOAPI_CardParamHeader {
  uint32_t ulSize;
  uint32_t ulCmd;
  uint8_t reserved[8];
};

// One card-parameter request (272 bytes). The byte transfers carry a buffer pointer where the
// other commands carry ulValue and ulValue2.
struct IOAPI_CardParam {
  static constexpr uint32_t kSize = 272;
  explicit IOAPI_CardParam(uint32_t command = 0) : Header{kSize, command, {}} {}

  IOAPI_CardParamHeader Header;
  uint32_t ulChannel = 0;  // channel, or the settings byte address
  uint32_t ulParam = 0;
  union {
    struct {
      uint32_t ulValue;
      uint32_t ulValue2;
    };
    uint64_t pBuffer;
  } u = {};
  uint32_t ulLength = 0;
  uint8_t reserved[272 - 36] = {};

  void set_buffer(void* p) { u.pBuffer = reinterpret_cast<uintptr_t>(p); }
  uint8_t* buffer() const { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(u.pBuffer)); }
};
static_assert(sizeof(IOAPI_CardParam) == 272);

namespace iosdk {

class CIoAPI;

class CardParamInterface : public PoolObject {
 public:
  CardParamInterface() : m_pParamOwner(nullptr) {}
  virtual ~CardParamInterface() {}
  CardParamInterface(const CardParamInterface&) = delete;
  CardParamInterface& operator=(const CardParamInterface&) = delete;

  // A Get stores the setting's byte (the low byte of a two-byte setting); a Set stores the value's
  // low byte, or both bytes of a two-byte setting (crop edges, audio delay), lowest first.
  virtual bool GetDeinterlace(uint8_t* value, uint32_t channel);
  virtual bool SetDeinterlace(uint32_t value, uint32_t channel);
  virtual bool GetFlip(uint8_t* value, uint32_t channel);
  virtual bool SetFlip(uint32_t value, uint32_t channel);
  virtual bool GetVideoCutTopX(uint8_t* value, uint32_t channel);
  virtual bool SetVideoCutTopX(uint32_t value, uint32_t channel);
  virtual bool GetVideoCutBottomX(uint8_t* value, uint32_t channel);
  virtual bool SetVideoCutBottomX(uint32_t value, uint32_t channel);
  virtual bool GetVideoCutTopY(uint8_t* value, uint32_t channel);
  virtual bool SetVideoCutTopY(uint32_t value, uint32_t channel);
  virtual bool GetVideoCutBottomY(uint8_t* value, uint32_t channel);
  virtual bool SetVideoCutBottomY(uint32_t value, uint32_t channel);
  virtual bool GetAudioDelay(uint8_t* value, uint32_t channel);
  virtual bool SetAudioDelay(uint32_t value, uint32_t channel);
  virtual bool GetCapturePinColorSpace(uint8_t* value, uint32_t channel);
  virtual bool SetCapturePinColorSpace(uint32_t value, uint32_t channel);
  virtual bool GetPreviewPinColorSpace(uint8_t* value, uint32_t channel);
  virtual bool SetPreviewPinColorSpace(uint32_t value, uint32_t channel);
  virtual bool GetCapturePinResolution(uint8_t* value, uint32_t channel);
  virtual bool SetCapturePinResolution(uint32_t value, uint32_t channel);
  virtual bool GetPreviewPinResolution(uint8_t* value, uint32_t channel);
  virtual bool SetPreviewPinResolution(uint32_t value, uint32_t channel);
  virtual bool GetCapturePinFrameRate(uint8_t* value, uint32_t channel);
  virtual bool SetCapturePinFrameRate(uint32_t value, uint32_t channel);
  virtual bool GetPreviewPinFrameRate(uint8_t* value, uint32_t channel);
  virtual bool SetPreviewPinFrameRate(uint32_t value, uint32_t channel);

  CIoAPI* m_pParamOwner;

 private:
  bool GetSetting(uint32_t code, uint8_t* value, uint32_t channel);
  bool SetSetting(uint32_t code, uint32_t value, uint32_t channel, uint32_t length);
};

}  // namespace iosdk
