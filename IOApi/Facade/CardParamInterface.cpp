// The stored-parameter interface over the settings-byte accessors.
#include "IOApi/Facade/CardParamInterface.h"

#include "IOApi/Facade/CIoAPI.h"

namespace iosdk {

namespace {

// Byte codes of the settings in a channel's block.
constexpr uint32_t kDeinterlace = 0x61;
constexpr uint32_t kFlip = 0x62;
// The four cut codes lie two apart, matching the length of two that their setters pass. A new code
// placed between them would overlap that spacing.
constexpr uint32_t kCutTopX = 0x47;
constexpr uint32_t kCutBottomX = 0x49;
constexpr uint32_t kCutTopY = 0x4B;
constexpr uint32_t kCutBottomY = 0x4D;
constexpr uint32_t kAudioDelay = 0xAC;
// The capture pin codes and the preview pin codes run in the same order, each preview code being
// its capture counterpart plus 4.
constexpr uint32_t kCapturePinColorSpace = 0xE0;
constexpr uint32_t kCapturePinResolution = 0xE1;
constexpr uint32_t kCapturePinFrameRate = 0xE2;
constexpr uint32_t kPreviewPinColorSpace = 0xE4;
constexpr uint32_t kPreviewPinResolution = 0xE5;
constexpr uint32_t kPreviewPinFrameRate = 0xE6;

// Lengths handed to the accessors. GetSetting fixes its length at one, while SetSetting takes it
// from the individual setter.
constexpr uint32_t kOneByte = 1;
constexpr uint32_t kTwoBytes = 2;

// Puts the channel above the low byte and the code in it: channel 2 with kFlip gives 0x262. A code
// must stay below 0x100, or its upper bits would mix into the channel number.
constexpr uint32_t Address(uint32_t channel, uint32_t code) { return (channel << 8) | code; }

}  // namespace

// Without an owner the call fails before `value` is touched, so a caller must check the result
// before using the byte.
bool CardParamInterface::GetSetting(uint32_t code, uint8_t* value, uint32_t channel) {
  if (m_pParamOwner == nullptr) return false;
  return GetCardParam(m_pParamOwner, value, Address(channel, code), kOneByte);
}

// The length has to fit the setting, since `value` arrives as 32 bits whatever the stored width.
bool CardParamInterface::SetSetting(uint32_t code, uint32_t value, uint32_t channel, uint32_t length) {
  if (m_pParamOwner == nullptr) return false;
  return SetCardParam(m_pParamOwner, value, Address(channel, code), length);
}

// Each pair below binds one code, and getter and setter must name the same constant to reach the
// same address. A new setting needs a code, a pair and the right length.
bool CardParamInterface::GetDeinterlace(uint8_t* v, uint32_t ch) { return GetSetting(kDeinterlace, v, ch); }
bool CardParamInterface::SetDeinterlace(uint32_t v, uint32_t ch) { return SetSetting(kDeinterlace, v, ch, kOneByte); }
bool CardParamInterface::GetFlip(uint8_t* v, uint32_t ch) { return GetSetting(kFlip, v, ch); }
bool CardParamInterface::SetFlip(uint32_t v, uint32_t ch) { return SetSetting(kFlip, v, ch, kOneByte); }
bool CardParamInterface::GetVideoCutTopX(uint8_t* v, uint32_t ch) { return GetSetting(kCutTopX, v, ch); }
// Two bytes because a cut position can exceed 255: 300 on channel 1 goes to address 0x147 with
// length 2.
bool CardParamInterface::SetVideoCutTopX(uint32_t v, uint32_t ch) { return SetSetting(kCutTopX, v, ch, kTwoBytes); }
bool CardParamInterface::GetVideoCutBottomX(uint8_t* v, uint32_t ch) { return GetSetting(kCutBottomX, v, ch); }
bool CardParamInterface::SetVideoCutBottomX(uint32_t v, uint32_t ch) {
  return SetSetting(kCutBottomX, v, ch, kTwoBytes);
}
bool CardParamInterface::GetVideoCutTopY(uint8_t* v, uint32_t ch) { return GetSetting(kCutTopY, v, ch); }
bool CardParamInterface::SetVideoCutTopY(uint32_t v, uint32_t ch) { return SetSetting(kCutTopY, v, ch, kTwoBytes); }
bool CardParamInterface::GetVideoCutBottomY(uint8_t* v, uint32_t ch) { return GetSetting(kCutBottomY, v, ch); }
bool CardParamInterface::SetVideoCutBottomY(uint32_t v, uint32_t ch) {
  return SetSetting(kCutBottomY, v, ch, kTwoBytes);
}
bool CardParamInterface::GetAudioDelay(uint8_t* v, uint32_t ch) { return GetSetting(kAudioDelay, v, ch); }
// Also two bytes, so a delay such as 500 is not limited to the range of a single byte.
bool CardParamInterface::SetAudioDelay(uint32_t v, uint32_t ch) { return SetSetting(kAudioDelay, v, ch, kTwoBytes); }
bool CardParamInterface::GetCapturePinColorSpace(uint8_t* v, uint32_t ch) {
  return GetSetting(kCapturePinColorSpace, v, ch);
}
// One byte is passed for the pin settings; on channel 3 this one goes to address 0x3E0.
bool CardParamInterface::SetCapturePinColorSpace(uint32_t v, uint32_t ch) {
  return SetSetting(kCapturePinColorSpace, v, ch, kOneByte);
}
bool CardParamInterface::GetPreviewPinColorSpace(uint8_t* v, uint32_t ch) {
  return GetSetting(kPreviewPinColorSpace, v, ch);
}
// Uses its own address, 0x3E4 on channel 3, so changing the preview pin leaves the capture pin's
// setting alone.
bool CardParamInterface::SetPreviewPinColorSpace(uint32_t v, uint32_t ch) {
  return SetSetting(kPreviewPinColorSpace, v, ch, kOneByte);
}
bool CardParamInterface::GetCapturePinResolution(uint8_t* v, uint32_t ch) {
  return GetSetting(kCapturePinResolution, v, ch);
}
bool CardParamInterface::SetCapturePinResolution(uint32_t v, uint32_t ch) {
  return SetSetting(kCapturePinResolution, v, ch, kOneByte);
}
bool CardParamInterface::GetPreviewPinResolution(uint8_t* v, uint32_t ch) {
  return GetSetting(kPreviewPinResolution, v, ch);
}
bool CardParamInterface::SetPreviewPinResolution(uint32_t v, uint32_t ch) {
  return SetSetting(kPreviewPinResolution, v, ch, kOneByte);
}
bool CardParamInterface::GetCapturePinFrameRate(uint8_t* v, uint32_t ch) {
  return GetSetting(kCapturePinFrameRate, v, ch);
}
bool CardParamInterface::SetCapturePinFrameRate(uint32_t v, uint32_t ch) {
  return SetSetting(kCapturePinFrameRate, v, ch, kOneByte);
}
bool CardParamInterface::GetPreviewPinFrameRate(uint8_t* v, uint32_t ch) {
  return GetSetting(kPreviewPinFrameRate, v, ch);
}
// The result is the accessor's own, or false when no owner is set.
bool CardParamInterface::SetPreviewPinFrameRate(uint32_t v, uint32_t ch) {
  return SetSetting(kPreviewPinFrameRate, v, ch, kOneByte);
}

}  // namespace iosdk
