// Forwarding object for an A7 card's FPGA register map, embedded in every facade object.
//
// The facade binds it to the card object's register map in CIoAPI::GetFpgaProxy; the card access
// layer then reads the map's buffer state through it. The proxy does not check its pointer.
#pragma once

namespace iosdk {

class CA7Fpga;

class CA7FpgaProxy {
 public:
  CA7FpgaProxy() : m_pFpga(nullptr) {}
  virtual ~CA7FpgaProxy() {}
  CA7FpgaProxy(const CA7FpgaProxy&) = delete;
  CA7FpgaProxy& operator=(const CA7FpgaProxy&) = delete;

  CA7Fpga* m_pFpga;
};

}  // namespace iosdk
