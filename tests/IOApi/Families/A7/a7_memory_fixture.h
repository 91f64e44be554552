// An A7 AIO board support whose driver-buffer copies move data: the card device's transfer
// requests move nothing inside the driver, so DmaWrite and DmaRead copy between the caller's buffer
// and the common buffer the DMA engines reach (driver buffer n at channel buffer n, host-to-card
// buffers at n + 4). Eight driver buffers of 4 MB hold a whole 1920 x 1080 frame each.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"
#include "tests/IOApi/Families/A7/a7_board_fixture.h"

namespace a7bstest {

// Stands in for the card's transfers by copying within one common buffer that the DMA engines also
// reach. Each copy turns a driver buffer number into a bus address through the card device's
// channel table, then into a host pointer, and fails with 0 if the span leaves the block. The
// fixture below allocates that block, points the table at it and hands its address and size to the
// board before a test runs.
class CopyingAioBoard : public iosdk::CA7AioBoardSupport {
 public:
  using iosdk::CA7AioBoardSupport::CA7AioBoardSupport;

  uint32_t DmaWrite(void* buffer, uint32_t driverBuffer, uint32_t offset, uint32_t length) override {
    // Counted before the checks, so refused calls are included.
    ++fetches;
    uint8_t* area = driver_area(driverBuffer, offset, length);
    if (area == nullptr || buffer == nullptr) return 0;
    std::memcpy(buffer, area, length);
    return 1;
  }
  // Copies the other way, from the caller into the host-to-card area. The using lines after it
  // keep the base class's other overloads visible, which these overrides would otherwise hide.
  uint32_t DmaRead(void* buffer, uint32_t driverBuffer, uint32_t offset, uint32_t length) override {
    uint8_t* area = driver_area(driverBuffer + 4, offset, length);
    if (area == nullptr || buffer == nullptr) return 0;
    std::memcpy(area, buffer, length);
    return 1;
  }
  using iosdk::CA7AioBoardSupport::DmaRead;
  using iosdk::CA7AioBoardSupport::DmaWrite;

  uint8_t* host = nullptr;
  uint64_t host_bus = 0;
  uint64_t host_bytes = 0;
  uint32_t fetches = 0;

 private:
  // Entry 5 at offset 0x100 gives host + 5 x 4 MB + 0x100. Until the host fields are set,
  // host_bytes is 0 and a span of non-zero length yields null.
  uint8_t* driver_area(uint32_t entry, uint32_t offset, uint32_t length) {
    if (entry >= iosdk::CA7CardDevice::kChannelBuffers || m_pCardDevice == nullptr) return nullptr;
    const uint64_t start = m_pCardDevice->m_ullChannelBuffer[entry] + offset;
    if (start < host_bus || start + length > host_bus + host_bytes) return nullptr;
    return host + (start - host_bus);
  }
};

class A7MemoryTest : public A7BoardTest {
 protected:
  // At two bytes a pixel a 1920 x 1080 frame takes 4,147,200 of these 4,194,304 bytes.
  static constexpr uint32_t kDriverBufferBytes = 4u << 20;
  static constexpr uint32_t kBigHostBytes = 8 * kDriverBufferBytes;

  void SetUp() override {
    A7BoardTest::SetUp();
    Open();
    big_ = static_cast<uint8_t*>(adapter_->DmaOperations->AllocateCommonBuffer(adapter_, kBigHostBytes, &big_bus_, FALSE));
    ASSERT_NE(big_, nullptr);
    // Must follow Open(), since it replaces the channel addresses of the opened device.
    for (uint32_t n = 0; n < 8; ++n)
      device_->m_ullChannelBuffer[n] = uint64_t(big_bus_.QuadPart) + uint64_t(n) * kDriverBufferBytes;
    board_ = new CopyingAioBoard(0, device_, fpga_, locks_, nullptr, nullptr, 1, 1, nullptr);
    board_->host = big_;
    board_->host_bus = uint64_t(big_bus_.QuadPart);
    board_->host_bytes = kBigHostBytes;
    // The unmodified board support on the same device, for tests that need the base class's own
    // transfers.
    plain_ = new iosdk::CA7AioBoardSupport(0, device_, fpga_, locks_, nullptr, nullptr, 1, 1, nullptr);
    uint32_t v = 0;
    board_->GetFpgaVersion(&v);
    plain_->GetFpgaVersion(&v);
  }
  void TearDown() override {
    // Both boards go before the block they work on, and the base teardown comes last because
    // freeing the block still needs adapter_.
    delete board_;
    board_ = nullptr;
    delete plain_;
    plain_ = nullptr;
    if (big_) adapter_->DmaOperations->FreeCommonBuffer(adapter_, kBigHostBytes, big_bus_, big_, FALSE);
    big_ = nullptr;
    A7BoardTest::TearDown();
  }

  std::vector<uint8_t> CardBytes(uint64_t address, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT; a
    // failed read is reported and the bytes are still returned.
    EXPECT_TRUE(card_->Memory().Read(address, bytes.data(), length));
    return bytes;
  }
  uint32_t CardWord(uint64_t address) {
    uint32_t w = 0;
    card_->Memory().Read(address, &w, 4);
    return w;
  }

  CopyingAioBoard* board_ = nullptr;
  iosdk::CA7AioBoardSupport* plain_ = nullptr;
  uint8_t* big_ = nullptr;
  PHYSICAL_ADDRESS big_bus_{};
};

}  // namespace a7bstest
