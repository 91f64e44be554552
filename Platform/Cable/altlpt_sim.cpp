/*
 * Simulates the cable driver in memory. A request must carry the right handle and pass the
 * configured fault before it is served from the version or the four port registers. Requests and
 * port writes are also logged, so a caller can inspect the traffic afterwards.
 */
#include "Platform/Cable/altlpt_sim.h"

#include <cstring>

namespace cablesim {

namespace {
// Port-0 write command of a list entry.
constexpr uint16_t kPort0Command = 0x0A82;
}

AltLptDriver::AltLptDriver() : handle_(reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x1A7))) {}

bool AltLptDriver::device_io_control(HANDLE device, ULONG code, const void* input, ULONG inputSize, void* output,
                                     ULONG outputSize, ULONG* bytesReturned) {
  // Logged before the checks, so refused requests appear too.
  requests_.push_back(code);
  ULONG returned = 0;
  if (device != handle_ || (failing_ && (fail_code_ == 0 || fail_code_ == code))) return false;
  switch (code) {
    case kGetVersion:
      if (outputSize < 4) return false;
      memcpy(output, &version_, 4);
      returned = 4;
      break;
    case kReadPort: {
      ULONG port = 0;
      if (inputSize < 4 || outputSize < 4) return false;
      memcpy(&port, input, 4);
      memcpy(output, &ports_[port & 3], 4);
      returned = 4;
      break;
    }
    case kWritePort: {
      ULONG request[2];
      if (inputSize < 8) return false;
      memcpy(request, input, 8);
      // Only the low two bits select a register: port 5 lands in register 1, while the log keeps
      // 5.
      ports_[request[0] & 3] = request[1];
      writes_.push_back(Write{code, request[0], request[1]});
      break;
    }
    case kWriteList: {
      const uint8_t* entries = static_cast<const uint8_t*>(input);
      // A tail shorter than one four-byte entry is skipped: 10 input bytes give two entries.
      for (ULONG at = 0; at + 4 <= inputSize; at += 4) {
        uint16_t command, data;
        memcpy(&command, entries + at, 2);
        memcpy(&data, entries + at + 2, 2);
        if (command == kPort0Command) ports_[0] = data;
        writes_.push_back(Write{code, command, data});
      }
      if (output && outputSize >= inputSize && output != input) memcpy(output, input, inputSize);
      returned = inputSize;
      break;
    }
    default:
      return false;
  }
  // The request still succeeds with its data delivered; only the count is off, such as 5 for the
  // 4-byte version.
  if (wrong_count_ && (count_code_ == 0 || count_code_ == code)) returned += 1;
  if (bytesReturned) *bytesReturned = returned;
  return true;
}

bool AltLptDriver::close(HANDLE device) {
  if (device != handle_) return false;
  closes_++;
  return true;
}

}  // namespace cablesim
