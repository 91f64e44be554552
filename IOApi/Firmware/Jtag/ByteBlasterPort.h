// The ByteBlaster parallel-port download cable, reached through the FPGA vendor's parallel-port
// driver ("\\.\ALTLPT" and the port digit). One port for the whole module; nothing in the system
// opens the device, so the handle stays invalid unless a test seam provides one.
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

// Where the port's driver requests, handle closes and messages go instead of the SDK's
// substitutes. For tests only; never set in the driver.
struct ByteBlasterSeam {
  void* context;
  // The handle the port holds while the seam is in place.
  HANDLE device;
  BOOL (*deviceIoControl)(void* context, HANDLE device, DWORD code, void* input, DWORD inputSize, void* output,
                          DWORD outputSize, DWORD* bytesReturned);
  BOOL (*closeHandle)(void* context, HANDLE device);
  void (*print)(void* context, const char* text);
};

class ByteBlasterPort {
 public:
  // Driver requests.
  static constexpr DWORD kGetVersion = 0x166A00;
  static constexpr DWORD kReadPort = 0x166A04;
  static constexpr DWORD kWritePort = 0x16AA08;
  static constexpr DWORD kWriteList = 0x16AA1C;
  // List command that writes its data to port 0.
  static constexpr uint16_t kPort0Command = 0x0A82;
  static constexpr uint32_t kDriverVersion = 2;

  static uint32_t OpenDevice();
  static void FlushPorts();
  static void WritePort(uint32_t port, uint32_t value);
  static uint8_t ReadPort(uint32_t port);
  static void Initialize();
  static void Close();

  // Back to the start state: invalid handle, port 1, nothing pending, no exit request.
  static void Reset();
  // A failed transfer records a request to end the process with this code instead of ending it.
  static bool ExitRequested();
  static int ExitCode();
  static bool HandleValid();
  static int32_t PendingCount();
  static void SetSeam(const ByteBlasterSeam* seam);
};

}  // namespace iosdk
