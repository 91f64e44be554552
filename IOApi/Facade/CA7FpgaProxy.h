// Forwarding object for an A7 card's FPGA register map, embedded in every facade object.
//
// The facade binds it to the card object's register map in CIoAPI::GetFpgaProxy; the card access
// layer then reads the map's buffer state through it. The proxy does not check its pointer.
#pragma once

#include <cstdint>

namespace iosdk {

class CA7Fpga;

class CA7FpgaProxy {
 public:
  CA7FpgaProxy() : m_pFpga(nullptr) {}
  virtual ~CA7FpgaProxy() {}
  CA7FpgaProxy(const CA7FpgaProxy&) = delete;
  CA7FpgaProxy& operator=(const CA7FpgaProxy&) = delete;

  // Copies the card-memory layout (eight words) of `channel` below 9 into `words`; the register
  // map carries none yet, so the record stays as it is.
  uint32_t GetChannelBufferInfo(uint32_t* /*words*/, uint32_t /*channel*/) { return 1; }

  CA7Fpga* m_pFpga;
};

}  // namespace iosdk
