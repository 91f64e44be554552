// Chip requests of the A7 playout boards (PlivexSDIII, RT200, DedazurUV): a raw read of the board
// sensor over the card's I2C master, and write/read requests to the HDMI transmitter's own map.
// Requests to any other device answer 0 and leave the request untouched.
#pragma once

#include <cstdint>

#include "Runtime/runtime.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Core/ChipRegisterRequest.h"

namespace iosdk::a7_playout {

inline constexpr uint32_t kChipRawRead = 0x80;
inline constexpr uint32_t kChipRawWrite = 0;
inline constexpr uint32_t kChipTransmitterRead = 0x90;
inline constexpr uint32_t kChipTransmitterWrite = 0x10;
inline constexpr uint32_t kSensorAddress = 0x92;
inline constexpr uint32_t kTransmitterAddress = 0x72;
inline constexpr uint32_t kWriteSettleMs = 10;

// One byte of the sensor at the request's register; a failed read leaves 0xFF.
inline uint32_t SensorRead(CA7Iic* iic, ChipRegisterRequest* request) {
  if (iic == nullptr || request->uiDevice != kSensorAddress) return 0;
  uint32_t byte = 0xFF;
  iic->ReadEx(kSensorAddress, static_cast<uint8_t>(request->uiRegister), &byte, 1);
  request->uiResult = byte & 0xFF;
  return 1;
}

// Transmitter register read, or write, 10 ms, read back.
inline uint32_t TransmitterAccess(CVideoEncoderChip* transmitter, ChipRegisterRequest* request, bool write) {
  if (transmitter == nullptr || request->uiDevice != kTransmitterAddress) return 0;
  if (write) {
    transmitter->WriteDeviceRegister(request->uiDevice, request->uiRegister, request->uiValue);
    Sleep(kWriteSettleMs);
  }
  uint32_t value = 0;
  transmitter->ReadDeviceRegister(request->uiDevice, request->uiRegister, &value);
  request->uiResult = value;
  return 1;
}

}  // namespace iosdk::a7_playout
