#include "IOApi/Families/Plx/Transport/CTsContinuity.h"

#include <cstring>

namespace iosdk {

void CTsContinuity::Restart() {
  memset(m_abFirst, 1, sizeof m_abFirst);
  memset(m_abLast, 0, sizeof m_abLast);
}

uint32_t CTsContinuity::Check(const uint8_t* packet, uint32_t* pid, uint32_t* last, uint32_t* cc) {
  const uint32_t counter = packet[3] & 0x0F;
  const uint32_t id = ((packet[1] & 0x1Fu) << 8) + packet[2];
  const bool payload = (packet[3] & 0x10) != 0;
  *pid = id;
  *cc = counter;
  *last = m_abLast[id];
  uint32_t error = 0;
  if (m_abFirst[id]) {
    m_abFirst[id] = 0;
  } else if (!(counter == ((m_abLast[id] + 1u) & 0x0F) && payload) && !(counter == m_abLast[id] && !payload)) {
    error = 1;
  }
  m_abLast[id] = static_cast<uint8_t>(counter);
  return error;
}

}  // namespace iosdk
