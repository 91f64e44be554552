// The hand-over of the I2C bus a Xilinx I/O board shares with the card's second master, from the
// model row's gate on: 0x6000 bit 30 says sharing is on, 0x6044 bit 3 that the other master is
// busy. One object spans one section that programs chips: Take waits for the other master and
// switches sharing and the adapter's per-byte arbitration off; the destructor switches both on
// again on every exit, taken or not.
#pragma once

#include <cstdint>

#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Families/Xilinx/CXilinxCardDevice.h"
#include "IOApi/Families/Xilinx/XilinxModelTable.h"

namespace iosdk {

class CXilinxSharedBus {
 public:
  static constexpr uint32_t kShareRegister = 0x6000;
  static constexpr uint32_t kShareBit = 30;
  static constexpr uint32_t kBusyRegister = 0x6044;
  static constexpr uint32_t kBusyBit = 3;
  // The adapter's own limit for a busy bus: 1000 polls 1 ms apart, and one second (100-ns units).
  static constexpr uint32_t kBusyPolls = 1000;
  static constexpr uint32_t kPollMs = 1;
  static constexpr LONGLONG kBusyWait = 10000000;

  CXilinxSharedBus(const XilinxModelRow& row, uint32_t fpgaVersion, CXilinxCardDevice* device, IIC_Oper* iic)
      : m_bGated(row.bus_share_gate != 0 && fpgaVersion >= row.bus_share_gate), m_pDevice(device), m_pIic(iic) {}
  ~CXilinxSharedBus();
  CXilinxSharedBus(const CXilinxSharedBus&) = delete;
  CXilinxSharedBus& operator=(const CXilinxSharedBus&) = delete;

  // Below the gate: true, nothing touched. With sharing on (an unanswered read counts as off), waits
  // while the other master is busy; false when it stayed busy through every poll (nothing
  // switched). Then sharing off and arbitration off.
  bool Take();
  // Bit 30 of 0x6000 := `on`.
  static uint32_t SetShare(CXilinxCardDevice* device, uint32_t on);
  // The last close's release, from the gate on: arbitration off, then sharing off; no wait.
  static void Release(const XilinxModelRow& row, uint32_t fpgaVersion, CXilinxCardDevice* device, IIC_Oper* iic);

 private:
  bool m_bGated;
  CXilinxCardDevice* m_pDevice;
  IIC_Oper* m_pIic;
};

}  // namespace iosdk
