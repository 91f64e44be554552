// Primary base of the facade object: the stored-parameter interface.
//
// Each operation reads or writes one stored setting of a channel, byte `code` of the channel's
// 256-byte block of the settings EEPROM ((channel << 8) | code), through a card-parameter block of
// the owner. Only CIoAPI::AttachParamInterface sets the owner; until then every operation answers
// false without touching the card. Nothing in the driver attaches it.
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"
#include "IOApi/Facade/IOAPI_CardParam.h"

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
