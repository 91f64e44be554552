#include "Platform/Cable/altlpt_sim.h"

#include <cstring>

namespace cablesim {

namespace {
// Port-0 write command of a list entry.
constexpr uint16_t kPort0Command = 0x0A82;
}

AltLptDriver::AltLptDriver() : m_handle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x1A7))) {}

bool AltLptDriver::device_io_control(HANDLE device, ULONG code, const void* input, ULONG inputSize, void* output,
                                     ULONG outputSize, ULONG* bytesReturned) {
  m_requests.push_back(code);
  ULONG returned = 0;
  if (device != m_handle || (m_failing && (m_failCode == 0 || m_failCode == code))) return false;
  switch (code) {
    case kGetVersion:
      if (outputSize < 4) return false;
      memcpy(output, &m_version, 4);
      returned = 4;
      break;
    case kReadPort: {
      ULONG port = 0;
      if (inputSize < 4 || outputSize < 4) return false;
      memcpy(&port, input, 4);
      memcpy(output, &m_ports[port & 3], 4);
      returned = 4;
      break;
    }
    case kWritePort: {
      ULONG request[2];
      if (inputSize < 8) return false;
      memcpy(request, input, 8);
      m_ports[request[0] & 3] = request[1];
      m_writes.push_back(Write{code, request[0], request[1]});
      break;
    }
    case kWriteList: {
      const uint8_t* entries = static_cast<const uint8_t*>(input);
      for (ULONG at = 0; at + 4 <= inputSize; at += 4) {
        uint16_t command, data;
        memcpy(&command, entries + at, 2);
        memcpy(&data, entries + at + 2, 2);
        if (command == kPort0Command) m_ports[0] = data;
        m_writes.push_back(Write{code, command, data});
      }
      if (output && outputSize >= inputSize && output != input) memcpy(output, input, inputSize);
      returned = inputSize;
      break;
    }
    default:
      return false;
  }
  if (m_wrongCount && (m_countCode == 0 || m_countCode == code)) returned += 1;
  if (bytesReturned) *bytesReturned = returned;
  return true;
}

bool AltLptDriver::close(HANDLE device) {
  if (device != m_handle) return false;
  m_closes++;
  return true;
}

}  // namespace cablesim
