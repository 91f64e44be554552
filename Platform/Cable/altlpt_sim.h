// Stand-in for the FPGA vendor's parallel-port download-cable driver ("\\.\ALTLPT1"): answers its
// four device I/O control requests on one handle, keeps the port registers and logs every write.
// Faults: a request that fails, and a request that returns a wrong byte count.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Kernel/ntddk.h"

namespace cablesim {

class AltLptDriver {
 public:
  static constexpr ULONG kGetVersion = 0x166A00;
  static constexpr ULONG kReadPort = 0x166A04;
  static constexpr ULONG kWritePort = 0x16AA08;
  static constexpr ULONG kWriteList = 0x16AA1C;

  struct Write {
    ULONG code;
    ULONG port;
    ULONG value;
  };

  AltLptDriver();

  HANDLE handle() const { return m_handle; }
  // The driver request; false when it failed.
  bool device_io_control(HANDLE device, ULONG code, const void* input, ULONG inputSize, void* output,
                         ULONG outputSize, ULONG* bytesReturned);
  bool close(HANDLE device);

  void set_version(ULONG version) { m_version = version; }
  void set_port(ULONG port, ULONG value) { m_ports[port & 3] = value; }
  ULONG port(ULONG port) const { return m_ports[port & 3]; }
  // Faults for the requests with `code` (0: every request).
  void fail_requests(ULONG code) { m_failCode = code; m_failing = true; }
  void wrong_count(ULONG code) { m_countCode = code; m_wrongCount = true; }
  void clear_faults() { m_failing = m_wrongCount = false; }

  const std::vector<ULONG>& requests() const { return m_requests; }
  const std::vector<Write>& writes() const { return m_writes; }
  int closes() const { return m_closes; }

 private:
  HANDLE m_handle;
  ULONG m_version = 2;
  ULONG m_ports[4] = {};
  bool m_failing = false;
  ULONG m_failCode = 0;
  bool m_wrongCount = false;
  ULONG m_countCode = 0;
  std::vector<ULONG> m_requests;
  std::vector<Write> m_writes;
  int m_closes = 0;
};

}  // namespace cablesim
