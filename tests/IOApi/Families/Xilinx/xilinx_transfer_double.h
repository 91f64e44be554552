// The Xilinx I/O board support on the simulated 0x6000 card (direct reads), whose device-I/O
// transfers move data: inside the driver the SDK's transfer requests move nothing, so the double's
// DmaRead (host to card) and DmaWrite (card to host) copy between the caller's buffer and the card's
// memory. Switches: fail the n-th transfer of a direction, corrupt one word on its way to the host.
// Registers still go through the real register hooks to the card's FPGA model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

namespace xilinxiotest {

// Over any Xilinx device-I/O class (the family's, or a model's with its constructor arguments).
template <class Device>
class CopyingDeviceOf : public Device {
 public:
  template <typename... Args>
  explicit CopyingDeviceOf(cardsim::CardMemory* memory, Args&&... args)
      : Device(std::forward<Args>(args)...), memory_(memory) {}

  bool DmaRead(void* buffer, uint32_t length, uint32_t cardAddress) override {
    ++to_card;
    last_to_card = Transfer{cardAddress, length};
    if (fail_to_card != 0 && to_card == fail_to_card) return false;
    return buffer != nullptr && memory_->Write(cardAddress, buffer, length);
  }
  bool DmaWrite(void* buffer, uint32_t length, uint32_t cardAddress) override {
    ++to_host;
    last_to_host = Transfer{cardAddress, length};
    if (fail_to_host != 0 && to_host == fail_to_host) return false;
    if (buffer == nullptr || !memory_->Read(cardAddress, buffer, length)) return false;
    if (corrupt && corrupt_address >= cardAddress && corrupt_address + 4 <= uint64_t(cardAddress) + length)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(buffer) + (corrupt_address - cardAddress))[0] ^= corrupt_mask;
    return true;
  }

  struct Transfer {
    uint32_t address = 0;
    uint32_t length = 0;
  };
  // Transfers asked for so far, each direction; the n-th (from 1) fails when set.
  uint32_t to_card = 0;
  uint32_t to_host = 0;
  uint32_t fail_to_card = 0;
  uint32_t fail_to_host = 0;
  Transfer last_to_card;
  Transfer last_to_host;
  // A word at this card address reaches the host with `corrupt_mask` flipped.
  bool corrupt = false;
  uint64_t corrupt_address = 0;
  uint32_t corrupt_mask = 0;

 private:
  cardsim::CardMemory* memory_;
};
using CopyingXilinxDevice = CopyingDeviceOf<iosdk::CXilinxCardDevice>;

inline std::vector<std::string>& Messages() {
  static std::vector<std::string> lines;
  return lines;
}
inline void CollectMessages(void*, const char* call, const char* text) {
  if (std::string(call) == "AfxMessageBox") Messages().push_back(text);
}

// A 0x6000 card with the copying device, the Xilinx I/O register map and the board support (no
// settings store, no chips), the FPGA version read. The kernel substitutes' working form is on.
class XilinxIoBoardTest : public xilinxtest::XilinxFpgaTest {
 protected:
  void SetUp() override {
    XilinxFpgaTest::SetUp();
    iosdk::shimsim::enable(true);
    Messages().clear();
    iosdk::SetShimTextSink(&CollectMessages, nullptr);
  }
  void TearDown() override {
    CloseIoBoard();
    iosdk::SetShimTextSink(nullptr, nullptr);
    iosdk::shimsim::enable(false);
    XilinxFpgaTest::TearDown();
  }

  void OpenIoBoard(uint32_t version = 0x60200) {
    Open(version);
    delete fpga_;
    delete device_;
    copying_ = new CopyingXilinxDevice(&card_->Memory());
    device_ = copying_;
    device_->SetHardwareContext(&ext_ptr_, nullptr);
    fpga_ = new iosdk::CXilinxIoFpga(device_, locks_);
    board_ = new iosdk::XilinxIoCardBoardSupport(0, device_, fpga_, locks_, nullptr, nullptr, nullptr);
    uint32_t v = 0;
    board_->GetFpgaVersion(&v);
    card_->Registers().ClearLog();
  }
  void CloseIoBoard() {
    delete board_;
    board_ = nullptr;
    copying_ = nullptr;
  }

  uint32_t CardWord(uint64_t address) {
    uint32_t w = 0;
    card_->Memory().Read(address, &w, 4);
    return w;
  }

  CopyingXilinxDevice* copying_ = nullptr;
  iosdk::XilinxIoCardBoardSupport* board_ = nullptr;
};

}  // namespace xilinxiotest
