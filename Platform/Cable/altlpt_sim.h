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

  HANDLE handle() const { return handle_; }
  // The driver request; false when it failed.
  bool device_io_control(HANDLE device, ULONG code, const void* input, ULONG inputSize, void* output,
                         ULONG outputSize, ULONG* bytesReturned);
  bool close(HANDLE device);

  void set_version(ULONG version) { version_ = version; }
  void set_port(ULONG port, ULONG value) { ports_[port & 3] = value; }
  ULONG port(ULONG port) const { return ports_[port & 3]; }
  // Faults for the requests with `code` (0: every request).
  void fail_requests(ULONG code) { fail_code_ = code; failing_ = true; }
  void wrong_count(ULONG code) { count_code_ = code; wrong_count_ = true; }
  void clear_faults() { failing_ = wrong_count_ = false; }

  const std::vector<ULONG>& requests() const { return requests_; }
  const std::vector<Write>& writes() const { return writes_; }
  int closes() const { return closes_; }

 private:
  HANDLE handle_;
  ULONG version_ = 2;
  ULONG ports_[4] = {};
  bool failing_ = false;
  ULONG fail_code_ = 0;
  bool wrong_count_ = false;
  ULONG count_code_ = 0;
  std::vector<ULONG> requests_;
  std::vector<Write> writes_;
  int closes_ = 0;
};

}  // namespace cablesim
