// Continuity of transport-stream packets per PID, and the packet header's fields.
#pragma once

#include <cstdint>

namespace iosdk {

// PIDs of the continuity tables; the null packets' PID, never checked.
constexpr uint32_t kTsPidCount = 8192;
constexpr uint32_t kTsNullPid = 0x1FFF;
constexpr uint8_t kTsSyncByte = 0x47;
// Packets the buffer counts report at most.
constexpr uint32_t kTsReportedPacketsMax = 3240;

// Per-PID continuity: the first packet of a PID sets its counter; then the counter must step by
// one with a payload, or stay without one. Returns 1 for a continuity error.
class CTsContinuity {
 public:
  CTsContinuity() { Restart(); }
  // Every PID unseen again.
  void Restart();
  uint32_t Check(const uint8_t* packet, uint32_t* pid, uint32_t* last, uint32_t* cc);

 private:
  uint8_t m_abFirst[kTsPidCount];
  uint8_t m_abLast[kTsPidCount];
};

}  // namespace iosdk
