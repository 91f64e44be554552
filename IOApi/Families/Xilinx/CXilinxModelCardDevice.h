// Device I/O of the Xilinx I/O models: CXilinxCardDevice with the model's PCI id table and its
// device name. The CG models' transfers address a card memory laid out for graphics-overlay
// frames: host-to-card slots of 6,220,800 bytes from 0, card-to-host slots of 4,147,200 bytes from
// 49,766,400. The Px6100 class, which serves two card types, picks the name from the device id and
// counts the cards of one device id.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/CXilinxCardDevice.h"
#include "IOApi/Families/Xilinx/XilinxModelTable.h"

namespace iosdk {

class CXilinxModelCardDevice : public CXilinxCardDevice {
 public:
  static constexpr uint32_t kCgToCardSlot = 6220800;    // 1920 x 1080 x 3
  static constexpr uint32_t kCgFromCardBase = 49766400;  // eight host-to-card slots
  static constexpr uint32_t kCgFromCardSlot = 4147200;  // 1920 x 1080 x 2
  static constexpr uint32_t kCgSecondPart = 4147200;

  explicit CXilinxModelCardDevice(const XilinxModelRow& row);
  ~CXilinxModelCardDevice() override = default;

  const XilinxModelRow& Row() const { return m_row; }

  // Opens the device path of card `index`; the row's second name for any device id but the model's
  // own type, where the row has one.
  HANDLE CreateDeviceHandle(uint32_t index, uint32_t deviceId) override;
  // CG rows: frame `frame` of the CG layout; direction 1 is host to card. The channel counter of
  // the direction becomes frame + 1 on success only. Other rows: the family's layout.
  uint32_t DmaTransfer(uint32_t channel, void* buffer, uint32_t frame, uint32_t length, uint32_t direction) override;
  // Host to card into the second part of a CG frame slot (4,147,200 bytes in); direction 1 only.
  uint32_t TransferSecondPart(uint32_t channel, void* buffer, uint32_t frame, uint32_t length, uint32_t direction);

 private:
  const XilinxModelRow& m_row;
};

template <uint32_t Type>
class CXilinxModelCardDeviceOf : public CXilinxModelCardDevice {
 public:
  CXilinxModelCardDeviceOf() : CXilinxModelCardDevice(XilinxModel<Type>()) {}
};

using CPx6000ioDevice = CXilinxModelCardDeviceOf<0x6000>;
using CPx6050CgDevice = CXilinxModelCardDeviceOf<0x6050>;
using CPx6200ioDevice = CXilinxModelCardDeviceOf<0x6200>;
using CPx6300ioDevice = CXilinxModelCardDeviceOf<0x6300>;
using CPx6400ioDevice = CXilinxModelCardDeviceOf<0x6400>;
using CPx6500ioDevice = CXilinxModelCardDeviceOf<0x6500>;
using CPx6600ioDevice = CXilinxModelCardDeviceOf<0x6600>;
using CPx6650CgDevice = CXilinxModelCardDeviceOf<0x6650>;

class CPx6100ioDevice : public CXilinxModelCardDeviceOf<0x6100> {
 public:
  static constexpr uint32_t kMaxCards = 64;
  // Cards of `deviceId` that open, index 0 up to the first that does not; 1 when any did.
  virtual uint32_t GetDeviceCountByType(uint32_t* count, uint32_t deviceId);
};

}  // namespace iosdk
