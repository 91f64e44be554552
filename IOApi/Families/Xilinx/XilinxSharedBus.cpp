/*
 * Turns bus sharing and the adapter's arbitration off and on together, through a register bit and
 * the adapter object, either of which may be null; the wait in between is bounded both by count
 * and by clock.
 */
#include "IOApi/Families/Xilinx/XilinxSharedBus.h"

#include "Runtime/runtime.h"

namespace iosdk {

uint32_t CXilinxSharedBus::SetShare(CXilinxCardDevice* device, uint32_t on) {
  return device ? device->SetRegisterBit(kShareRegister, kShareBit, on ? 1 : 0) : 0;
}

bool CXilinxSharedBus::Take() {
  if (!m_bGated) return true;
  uint32_t sharing = 0;
  if (m_pDevice == nullptr || !m_pDevice->GetRegisterBit(kShareRegister, kShareBit, &sharing)) sharing = 0;
  if (sharing) {
    uint32_t polls = 0;
    const LONGLONG until = now_100ns() + kBusyWait;
    for (;;) {
      uint32_t busy = 0;
      // A failed busy read ends the wait like a clear bit, so only a bit that stays readable and
      // set can make Take give up.
      if (!m_pDevice->GetRegisterBit(kBusyRegister, kBusyBit, &busy) || !busy) break;
      if (++polls >= kBusyPolls || now_100ns() >= until) return false;
      Sleep(kPollMs);
    }
  }
  SetShare(m_pDevice, 0);
  if (m_pIic) m_pIic->SetArbitration(0);
  return true;
}

CXilinxSharedBus::~CXilinxSharedBus() {
  if (!m_bGated) return;
  SetShare(m_pDevice, 1);
  if (m_pIic) m_pIic->SetArbitration(1);
}

void CXilinxSharedBus::Release(const XilinxModelRow& row, uint32_t fpgaVersion, CXilinxCardDevice* device,
                               IIC_Oper* iic) {
  if (row.bus_share_gate == 0 || fpgaVersion < row.bus_share_gate) return;
  if (iic) iic->SetArbitration(0);
  SetShare(device, 0);
}

}  // namespace iosdk
