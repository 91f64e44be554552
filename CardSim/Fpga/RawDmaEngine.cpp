/*
 * Splits each transfer into two halves, so that the caller can let time pass between them: Capture
 * or ReadHost copies the source at the start, and Complete or CompleteToCard delivers that copy
 * after Duration. No state is kept here; the RawTransfer filled by ReadDescriptor links the steps.
 */
#include "CardSim/Fpga/RawDmaEngine.h"

#include <vector>

#include "Platform/Kernel/hw_sim.h"

namespace cardsim {

namespace {
uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
}  // namespace

bool RawDmaEngine::ReadDescriptor(uint32_t bufferBus, RawTransfer* out) {
  uint8_t d[16];
  if (!hwsim::bus_read(bufferBus + kDescriptorOffset, d, sizeof d)) return false;
  out->buffer_bus = bufferBus;
  // The low 22 bits count words, so 0x100 becomes 1024 bytes.
  out->length = (be32(d) & 0x3FFFFF) * 4;
  out->card_address = be32(d + 4);
  out->host_bus = be32(d + 12);
  return true;
}

int64_t RawDmaEngine::Duration(uint32_t length, uint64_t bytesPerSecond) {
  if (bytesPerSecond == 0) return 1;
  // 1000000 bytes at 100000000 a second give 100000 units, or 10 ms. The product of a 32-bit
  // length fits 64 bits, and the minimum of 1 keeps the end after the start.
  int64_t t = (int64_t)((uint64_t)length * 10000000ull / bytesPerSecond);
  return t > 0 ? t : 1;
}

std::vector<uint8_t> RawDmaEngine::Capture(const RawTransfer& transfer, const CardMemory& memory) {
  std::vector<uint8_t> data(transfer.length);
  if (!memory.Read(transfer.card_address, data.data(), data.size())) data.assign(data.size(), 0xFF);
  return data;
}

bool RawDmaEngine::Complete(const RawTransfer& transfer, const std::vector<uint8_t>& data) {
  bool ok = true;
  if (!data.empty()) ok = hwsim::bus_write(transfer.host_bus, data.data(), data.size());
  const uint8_t status[4] = {0, 0, 0, (uint8_t)kStatusComplete};
  // Written last and even when the data failed, so the host sees completion either way; only the
  // return value tells.
  return hwsim::bus_write(transfer.buffer_bus, status, sizeof status) && ok;
}

std::vector<uint8_t> RawDmaEngine::ReadHost(const RawTransfer& transfer) {
  std::vector<uint8_t> data(transfer.length);
  if (!data.empty() && !hwsim::bus_read(transfer.host_bus, data.data(), data.size())) data.clear();
  return data;
}

bool RawDmaEngine::CompleteToCard(const RawTransfer& transfer, const std::vector<uint8_t>& data, CardMemory& memory) {
  // An empty result of a refused ReadHost fails this test for a nonzero length and leaves card
  // memory untouched.
  bool ok = data.size() == transfer.length;
  if (ok && !data.empty()) ok = memory.Write(transfer.card_address, data.data(), data.size());
  const uint8_t status[4] = {0, 0, 0, (uint8_t)kStatusComplete};
  return hwsim::bus_write(transfer.buffer_bus, status, sizeof status) && ok;
}

}  // namespace cardsim
