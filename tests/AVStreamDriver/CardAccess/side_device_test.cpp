// The side control device on a simulated card: register commands, pseudo-registers, the FPGA
// mode, the raw capture transfer with its completion flag and event, the safe limits of the
// requests and the refusal after the stop.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "Platform/Kernel/hw_sim.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/sim_card.h"

namespace {

constexpr ULONG kMs = 10000;

// A user buffer at a 32-bit address, as the side device's packets carry them.
class UserBuffer {
 public:
  explicit UserBuffer(size_t length) : length_(length) {
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    if (data_) kernelsim::register_user_range(data_, length);
  }
  ~UserBuffer() {
    if (!data_) return;
    kernelsim::unregister_user_range(data_);
    munmap(data_, length_);
  }
  uint8_t* data() { return data_; }
  uint32_t address() const { return (uint32_t)reinterpret_cast<uintptr_t>(data_); }

 private:
  uint8_t* data_;
  size_t length_;
};

class SideDeviceTest : public simcard::CardTest {
 protected:
  // Adds and starts the card of a catalogue row and opens its side device; `model`: the card's
  // own card model rather than the double.
  void start(const char* row, bool model = false) {
    card_ = &make_card(row);
    if (!model) cls_ = std::make_unique<simcard::DoubleClass>(card_->Config().type_code);
    device_ = add_and_start(*card_);
    ASSERT_NE(device_, nullptr);
    api_ = tolvane(device_);
    side_ = api_->m_side_device;
    ext_ = api_->side_extension();
    ASSERT_EQ(kssim::create(side_).status, STATUS_SUCCESS);
  }

  struct Answer {
    NTSTATUS status;
    SideIoctlPacket packet;
  };
  Answer send(uint32_t command, uint32_t address = 0, uint32_t value = 0, uint32_t count = 0, uint32_t target = 0) {
    Answer a{};
    a.packet = {command, 0x55, address, value, count, target};
    a.status = kssim::device_control(side_, IOCTL_SIDE_DEVICE, &a.packet, sizeof a.packet, sizeof a.packet).status;
    return a;
  }
  uint32_t side_read(uint32_t offset) { return send(IOCTL_READ_REGISTER, offset).packet.value; }

  size_t dbg_count(const std::string& line) {
    auto lines = kernelsim::dbg_lines();
    return (size_t)std::count(lines.begin(), lines.end(), line);
  }

  cardsim::Card* card_ = nullptr;
  std::unique_ptr<simcard::DoubleClass> cls_;
  PKSDEVICE device_ = nullptr;
  CTolvaneAPI* api_ = nullptr;
  PDEVICE_OBJECT side_ = nullptr;
  SideDeviceExtension* ext_ = nullptr;
};

TEST_F(SideDeviceTest, OpenOnlyForSystemAndAdministrators) {
  start("0x6000");
  EXPECT_EQ(kssim::create(side_, nullptr, kssim::Caller::System).status, STATUS_SUCCESS);
  EXPECT_NE(kssim::create(side_, nullptr, kssim::Caller::User).status, STATUS_SUCCESS);
}

// The side device is reported at full power, does buffered I/O and is no longer initialising.
TEST_F(SideDeviceTest, ReadyAtFullPowerWithBufferedIo) {
  start("0x6000");
  EXPECT_EQ(side_->PowerState, PowerDeviceD0);
  EXPECT_NE(side_->Flags & DO_BUFFERED_IO, 0u);
  EXPECT_EQ(side_->Flags & DO_DEVICE_INITIALIZING, 0u);
}

// A register tool's session: the version, a register read, the first write switches the driver
// away from the registers while the tool's own requests still reach the card.
TEST_F(SideDeviceTest, RegisterToolSessionAndFpgaMode) {
  start("0x6000");
  EXPECT_EQ(send(IOCTL_GET_VERSION).packet.value, 0x10000u);
  const uint32_t version = card_->Config().fpga_version;
  EXPECT_EQ(side_read(0x600C), version);
  EXPECT_EQ(read_register(ext_, 0x600C), version);

  Answer w = send(IOCTL_WRITE_REGISTER, 0x5000, 0x12345678);
  EXPECT_EQ(w.status, STATUS_SUCCESS);
  EXPECT_EQ(w.packet.error, 0u);
  EXPECT_EQ(dbg_count("tolvane  set_fpga_mode  ON"), 1u);
  EXPECT_EQ(card_->Registers().Peek(0x5000), 0x12345678u);

  EXPECT_EQ(read_register(ext_, 0x600C), 0xFFFFFFFFu);
  EXPECT_EQ(side_read(0x600C), version);
  EXPECT_EQ(side_read(0x5000), 0x12345678u);
  send(IOCTL_WRITE_REGISTER, 0x5000, 1);
  EXPECT_EQ(dbg_count("tolvane  set_fpga_mode  ON"), 1u);  // once only
}

TEST_F(SideDeviceTest, PseudoRegisters) {
  start("0x6000");
  const uint32_t before = side_read(0x7900);
  for (int i = 0; i < 3; i++) hwsim::raise_interrupt(ext_->irq_vector);
  EXPECT_EQ(side_read(0x7900), before + 3);
  EXPECT_EQ(side_read(0x7901), 0u);
  EXPECT_EQ(side_read(0x7902), 0u);
  EXPECT_EQ(side_read(0x7921), 0u);
  Answer done = send(IOCTL_DMA_READ_DONE);
  EXPECT_EQ(done.status, STATUS_SUCCESS);
  // Without the playback side there is no playback buffer: nothing to report from it.
  if (!render_enabled()) {
    EXPECT_EQ(side_read(0x7910), 0u);
    EXPECT_EQ(done.packet.address, 0u);
  }
}

// Tools reach 0x1000-0x7FFF only, never write a register that holds a host bus address and read
// such registers as 0.
TEST_F(SideDeviceTest, RegisterLimits) {
  start("0x6000");
  struct {
    const char* name;
    uint32_t command, address, count;
    NTSTATUS status;
  } refused[] = {
      {"read below", IOCTL_READ_REGISTER, 0x0FFC, 0, STATUS_INVALID_PARAMETER},
      {"read above", IOCTL_READ_REGISTER, 0x8000, 0, STATUS_INVALID_PARAMETER},
      {"read request offset", IOCTL_READ_REGISTER, 0x16000, 0, STATUS_INVALID_PARAMETER},
      {"write above", IOCTL_WRITE_REGISTER, 0x10000, 0, STATUS_INVALID_PARAMETER},
      {"write-back area", IOCTL_WRITE_REGISTER, 0x1030, 0, STATUS_ACCESS_DENIED},
      {"capture buffer", IOCTL_WRITE_REGISTER, 0x1008, 0, STATUS_ACCESS_DENIED},
      {"playback buffer", IOCTL_WRITE_REGISTER, 0x105C, 0, STATUS_ACCESS_DENIED},
      {"engine host address", IOCTL_WRITE_REGISTER, 0x1604, 0, STATUS_ACCESS_DENIED},
      {"repeat write host address", IOCTL_WRITE_REGISTER_REPEAT, 0x1044, 2, STATUS_ACCESS_DENIED},
      {"repeat count", IOCTL_READ_REGISTER_REPEAT, 0x5000, 0x10001, STATUS_INVALID_PARAMETER},
      {"repeat above", IOCTL_WRITE_REGISTER_REPEAT, 0x9000, 1, STATUS_INVALID_PARAMETER},
  };
  const uint32_t armed = card_->Registers().Peek(0x1030);
  for (auto& c : refused) {
    SCOPED_TRACE(c.name);
    Answer a = send(c.command, c.address, 0xDEAD, c.count);
    EXPECT_EQ(a.status, c.status);
  }
  EXPECT_EQ(card_->Registers().Peek(0x1030), armed);
  EXPECT_EQ(dbg_count("tolvane  set_fpga_mode  ON"), 0u);  // a refused write changes nothing

  EXPECT_NE(armed, 0u);
  EXPECT_EQ(side_read(0x1030), 0u);
  Answer repeat = send(IOCTL_READ_REGISTER_REPEAT, 0x1030, 7, 3);
  EXPECT_EQ(repeat.packet.value, 0u);
  EXPECT_EQ(side_read(0x1404), 0u);
}

// A tool never programs a DMA transfer on the Grabix HDMI: the raw transfers' registers and
// every engine's block refuse its writes (their start bits with them), and offsets are 32-bit
// aligned; the blocks still read. A doorbell rings only for a raw transfer the device prepared.
TEST_F(SideDeviceTest, ToolWritesNeverProgramDma) {
  start("0x7080", true);
  struct {
    const char* name;
    uint32_t command, address, count;
    NTSTATUS status;
  } refused[] = {
      {"capture doorbell before a transfer", IOCTL_WRITE_REGISTER, 0x1000, 0, STATUS_ACCESS_DENIED},
      {"playback doorbell before a transfer", IOCTL_WRITE_REGISTER, 0x1010, 0, STATUS_ACCESS_DENIED},
      {"raw capture card address", IOCTL_WRITE_REGISTER, 0x1040, 0, STATUS_ACCESS_DENIED},
      {"raw capture length", IOCTL_WRITE_REGISTER, 0x1048, 0, STATUS_ACCESS_DENIED},
      {"last raw register", IOCTL_WRITE_REGISTER, 0x105C - 4, 0, STATUS_ACCESS_DENIED},
      {"engine 0 length", IOCTL_WRITE_REGISTER, 0x1408, 0, STATUS_ACCESS_DENIED},
      {"engine 3 control", IOCTL_WRITE_REGISTER, 0x170C, 0, STATUS_ACCESS_DENIED},
      {"engine 4 host address", IOCTL_WRITE_REGISTER, 0x1804, 0, STATUS_ACCESS_DENIED},
      {"engine 5 host address", IOCTL_WRITE_REGISTER, 0x1904, 0, STATUS_ACCESS_DENIED},
      {"engine 6 host address", IOCTL_WRITE_REGISTER, 0x1A04, 0, STATUS_ACCESS_DENIED},
      {"engine 7 host address", IOCTL_WRITE_REGISTER, 0x1B04, 0, STATUS_ACCESS_DENIED},
      {"engine 7 length", IOCTL_WRITE_REGISTER, 0x1B08, 0, STATUS_ACCESS_DENIED},
      {"engine 7 control", IOCTL_WRITE_REGISTER, 0x1B0C, 0, STATUS_ACCESS_DENIED},
      {"last engine word", IOCTL_WRITE_REGISTER, 0x1BFC, 0, STATUS_ACCESS_DENIED},
      {"repeat doorbell", IOCTL_WRITE_REGISTER_REPEAT, 0x1000, 2, STATUS_ACCESS_DENIED},
      {"repeat engine control", IOCTL_WRITE_REGISTER_REPEAT, 0x140C, 2, STATUS_ACCESS_DENIED},
      {"unaligned write by the descriptor", IOCTL_WRITE_REGISTER, 0x1009, 0, STATUS_INVALID_PARAMETER},
      {"unaligned write", IOCTL_WRITE_REGISTER, 0x5002, 0, STATUS_INVALID_PARAMETER},
      {"unaligned repeat write", IOCTL_WRITE_REGISTER_REPEAT, 0x5001, 1, STATUS_INVALID_PARAMETER},
      {"unaligned read", IOCTL_READ_REGISTER, 0x100A, 0, STATUS_INVALID_PARAMETER},
      {"unaligned repeat read", IOCTL_READ_REGISTER_REPEAT, 0x1007, 1, STATUS_INVALID_PARAMETER},
  };
  card_->Registers().ClearLog();
  for (auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send(c.command, c.address, 0x80000001, c.count).status, c.status);
    EXPECT_EQ(card_->Registers().CountWrites(c.address & ~3u), 0u);
  }
  EXPECT_EQ(dbg_count("tolvane  set_fpga_mode  ON"), 0u);

  card_->Registers().Poke(0x1B08, 0x1234);
  EXPECT_EQ(side_read(0x1B08), 0x1234u) << "the blocks still read";
  EXPECT_EQ(send(IOCTL_WRITE_REGISTER, 0x1BFC + 4, 1).status, STATUS_SUCCESS) << "past the engines";
  EXPECT_EQ(send(IOCTL_WRITE_REGISTER, 0x1060, 1).status, STATUS_SUCCESS) << "past the raw transfers";

  // The doorbell of a prepared raw transfer and the transfers' stop, as the SDK's tools use them.
  UserBuffer user(4096);
  ASSERT_TRUE(user.data());
  ASSERT_EQ(send(IOCTL_DMA_WRITE, user.address(), 4096, 0x1008, 0).status, STATUS_SUCCESS);
  EXPECT_EQ(send(IOCTL_WRITE_REGISTER, 0x1010, 0x80000001).status, STATUS_ACCESS_DENIED) << "other direction";
  EXPECT_EQ(send(IOCTL_WRITE_REGISTER, 0x1000, 0x80000001).status, STATUS_SUCCESS);
  EXPECT_EQ(card_->Registers().CountWrites(0x1000), 1u);
  EXPECT_EQ(send(IOCTL_WRITE_REGISTER, 0x1020, 1).status, STATUS_SUCCESS);
  EXPECT_EQ(send(IOCTL_DMA_WRITE_COPY).status, STATUS_SUCCESS);
  EXPECT_EQ(send(IOCTL_WRITE_REGISTER, 0x1000, 0x80000001).status, STATUS_ACCESS_DENIED) << "released";
}

// Every register that holds a host bus address: the descriptor, data and buffer addresses of both
// raw directions, the write-back area and the host-address word of each of the eight engines.
// Tools never write them (single or repeated) and read them as 0; their neighbours stay open.
TEST_F(SideDeviceTest, EveryHostAddressRegisterIsRefused) {
  start("0x6000");
  const uint32_t host[] = {0x1008, 0x1018, 0x1030, 0x1044, 0x104C, 0x1054, 0x105C, 0x1404,
                           0x1504, 0x1604, 0x1704, 0x1804, 0x1904, 0x1A04, 0x1B04};
  for (uint32_t reg : host) {
    SCOPED_TRACE(reg);
    card_->Registers().Poke(reg, 0x12340000u);
    EXPECT_EQ(send(IOCTL_WRITE_REGISTER, reg, 0xDEAD).status, STATUS_ACCESS_DENIED);
    EXPECT_EQ(send(IOCTL_WRITE_REGISTER_REPEAT, reg, 0, 2).status, STATUS_ACCESS_DENIED);
    EXPECT_EQ(card_->Registers().Peek(reg), 0x12340000u);
    EXPECT_EQ(side_read(reg), 0u);
    EXPECT_EQ(send(IOCTL_READ_REGISTER_REPEAT, reg, 7, 2).packet.value, 0u);
  }
  EXPECT_EQ(dbg_count("tolvane  set_fpga_mode  ON"), 0u);
  for (uint32_t reg : {0x1060u, 0x1C00u}) {
    SCOPED_TRACE(reg);
    EXPECT_EQ(send(IOCTL_WRITE_REGISTER, reg, 5).status, STATUS_SUCCESS);
    EXPECT_EQ(card_->Registers().Peek(reg), 5u);
  }
}

TEST_F(SideDeviceTest, RepeatCommands) {
  start("0x6000");
  card_->Registers().ClearLog();
  Answer r = send(IOCTL_READ_REGISTER_REPEAT, 0x600C, 7, 3);
  EXPECT_EQ(r.packet.value, card_->Config().fpga_version);
  EXPECT_EQ(card_->Registers().CountReads(0x600C), 3u);
  Answer none = send(IOCTL_READ_REGISTER_REPEAT, 0x600C, 7, 0);
  EXPECT_EQ(none.packet.value, 7u);

  send(IOCTL_WRITE_REGISTER_REPEAT, 0x5000, 0, 4);
  EXPECT_EQ(card_->Registers().CountWrites(0x5000), 4u);
  EXPECT_EQ(card_->Registers().Peek(0x5000), 3u);
}

// Command 7 then the doorbell moves card memory into the capture buffer; the poll routine
// reports completion once through 257 and sets the registered event; 8 copies into the user's
// buffer and releases it.
TEST_F(SideDeviceTest, RawCaptureTransfer) {
  start("0x6000");
  const uint32_t kLength = 64 * 1024, kCardAddress = 0x200000;
  std::vector<uint8_t> pattern(kLength);
  for (uint32_t i = 0; i < kLength; i++) pattern[i] = (uint8_t)(i * 7 + 3);
  card_->Memory().Write(kCardAddress, pattern.data(), kLength);

  UserBuffer user(kLength);
  ASSERT_TRUE(user.data());
  HANDLE event = kernelsim::create_user_event();
  HANDLE handles[1] = {event};
  SideIoctlPacket p = {IOCTL_NOTIFY_EVENT_DMA_WRITE, 0, 0, 0, 0, 0};
  std::memcpy(&p.address, &handles[0], sizeof(HANDLE));
  EXPECT_EQ(kssim::device_control(side_, IOCTL_SIDE_DEVICE, &p, sizeof p, sizeof p).status, STATUS_SUCCESS);

  Answer start = send(IOCTL_DMA_WRITE, user.address(), kLength, 0x1008, kCardAddress);
  ASSERT_EQ(start.status, STATUS_SUCCESS);
  EXPECT_EQ(start.packet.error, 0u);
  EXPECT_EQ(send(IOCTL_DMA_WRITE_FLAG).packet.value, 0u);
  send(IOCTL_WRITE_REGISTER, 0x1000, 0x80000001);  // the doorbell

  LARGE_INTEGER timeout;
  timeout.QuadPart = -100 * (LONGLONG)kMs;
  EXPECT_EQ(KeWaitForSingleObject(kernelsim::user_event(event), Executive, KernelMode, FALSE, &timeout),
            STATUS_SUCCESS);
  EXPECT_EQ(send(IOCTL_DMA_WRITE_FLAG).packet.value, 1u);
  EXPECT_EQ(send(IOCTL_DMA_WRITE_FLAG).packet.value, 0u);  // reported once
  EXPECT_EQ(side_read(0x7921), 0x2000000u);

  EXPECT_EQ(send(IOCTL_DMA_WRITE_COPY).status, STATUS_SUCCESS);
  EXPECT_EQ(std::memcmp(user.data(), pattern.data(), kLength), 0);
  EXPECT_EQ(ext_->capture_transfer.user_mdl, nullptr);
  kernelsim::close_user_handle(event);
}

// A length that is no multiple of 512: the card moves the rounded length into the zeroed buffer,
// the caller's buffer gets exactly its own bytes.
TEST_F(SideDeviceTest, RawTransferOfAnOddLengthCopiesOnlyTheCallersBytes) {
  start("0x6000");
  const uint32_t kLength = 1000, kRounded = 1024, kCardAddress = 0x100000;
  std::vector<uint8_t> pattern(kRounded);
  for (uint32_t i = 0; i < kRounded; i++) pattern[i] = (uint8_t)(i * 5 + 1);
  card_->Memory().Write(kCardAddress, pattern.data(), kRounded);
  UserBuffer user(4096);
  ASSERT_TRUE(user.data());
  std::memset(user.data(), 0xEE, 4096);

  ASSERT_EQ(send(IOCTL_DMA_WRITE, user.address(), kLength, 0x1008, kCardAddress).status, STATUS_SUCCESS);
  EXPECT_EQ(card_->Registers().Peek(0x1048), kRounded) << "the card's length register";
  send(IOCTL_WRITE_REGISTER, 0x1000, 0x80000001);
  kernelsim::advance_ms(50);
  EXPECT_EQ(send(IOCTL_DMA_WRITE_FLAG).packet.value, 1u);
  EXPECT_EQ(send(IOCTL_DMA_WRITE_COPY).status, STATUS_SUCCESS);
  EXPECT_EQ(std::memcmp(user.data(), pattern.data(), kLength), 0);
  EXPECT_EQ(user.data()[kLength], 0xEEu) << "past the caller's length";
  EXPECT_EQ(user.data()[kRounded - 1], 0xEEu);
}

// Lengths above one frame are refused and leave the accepted transfer as it was; a buffer that
// cannot be locked is refused; the buffer address goes to 0x1008 only; no playback transfers.
TEST_F(SideDeviceTest, TransferLimits) {
  start("0x6000");
  UserBuffer user(8192);
  ASSERT_TRUE(user.data());
  std::memset(user.data(), 0xEE, 8192);
  ASSERT_EQ(send(IOCTL_DMA_WRITE, user.address(), 4096, 0x1008, 0).status, STATUS_SUCCESS);

  Answer tooLong = send(IOCTL_DMA_WRITE, user.address(), 6912001, 0x1008, 0);
  EXPECT_EQ(tooLong.status, STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(tooLong.packet.error, 7u);
  EXPECT_EQ(send(IOCTL_DMA_WRITE, user.address(), 4096, 0x1030, 0).status, STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ext_->capture_transfer.length, 4096u);

  // The copy stays within the buffer that was locked with the accepted length.
  EXPECT_EQ(send(IOCTL_DMA_WRITE_COPY).status, STATUS_SUCCESS);
  EXPECT_EQ(user.data()[4095], 0u);     // the cleared data area
  EXPECT_EQ(user.data()[4096], 0xEEu);  // beyond the transfer: untouched
  Answer again = send(IOCTL_DMA_WRITE_COPY);  // nothing locked any more
  EXPECT_EQ(again.status, STATUS_SUCCESS);
  EXPECT_EQ(again.packet.error, 0u);

  // A buffer outside the user's memory cannot be locked: nothing is started, nothing stays.
  EXPECT_EQ(send(IOCTL_DMA_WRITE, 0x1000, 4096, 0x1008, 0).status, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(send(IOCTL_DMA_WRITE, 0x10, 4096, 0x1008, 0).status, STATUS_INSUFFICIENT_RESOURCES) << "first page";
  EXPECT_EQ(ext_->capture_transfer.length, 0u);
  EXPECT_EQ(ext_->capture_transfer.user_mdl, nullptr);

  // Playback transfers need the playback side.
  Answer playback = send(IOCTL_DMA_READ, user.address(), 4096, 0x1018, 0);
  if (!render_enabled()) EXPECT_EQ(playback.status, STATUS_NOT_SUPPORTED);
  EXPECT_EQ(send(IOCTL_DMA_READ_RELEASE).status, STATUS_SUCCESS);

  SideIoctlPacket p = {IOCTL_NOTIFY_EVENT_DMA_READ, 0, 0x1234, 0, 0, 0};
  kssim::IoResult r = kssim::device_control(side_, IOCTL_SIDE_DEVICE, &p, sizeof p, sizeof p);
  EXPECT_FALSE(NT_SUCCESS(r.status));
  EXPECT_EQ(p.error, 1u);
}

// The tool unmaps its buffer right after the driver probed it: the copy of command 8 is part of
// the guarded block, so it faults into error 9 instead of touching the unmapped pages.
TEST_F(SideDeviceTest, CopyIntoABufferUnmappedAfterItsProbeIsCaught) {
  start("0x6000");
  UserBuffer user(8192);
  ASSERT_TRUE(user.data());
  ASSERT_EQ(send(IOCTL_DMA_WRITE, user.address(), 4096, 0x1008, 0).status, STATUS_SUCCESS);
  uint8_t* pages = user.data();
  kernelsim::after_next_user_probe([pages] {
    kernelsim::unregister_user_range(pages);
    mprotect(pages, 8192, PROT_NONE);
  });
  Answer copy = send(IOCTL_DMA_WRITE_COPY);
  EXPECT_EQ(copy.status, STATUS_SUCCESS);
  EXPECT_EQ(copy.packet.error, 9u);
  EXPECT_EQ(ext_->capture_transfer.user_mdl, nullptr) << "released as usual";
  EXPECT_EQ(ext_->capture_transfer.length, 0u);
}

// The stop refuses every request and releases a user buffer a tool left locked.
TEST_F(SideDeviceTest, StopRefusesEverything) {
  start("0x6000");
  UserBuffer user(4096);
  ASSERT_TRUE(user.data());
  ASSERT_EQ(send(IOCTL_DMA_WRITE, user.address(), 4096, 0x1008, 0).status, STATUS_SUCCESS);
  api_->TolvaneStopDevice();
  EXPECT_EQ(ext_->capture_transfer.user_mdl, nullptr);
  for (uint32_t command : {IOCTL_GET_VERSION, IOCTL_READ_REGISTER, IOCTL_DMA_WRITE_FLAG}) {
    Answer a = send(command, 0x600C);
    EXPECT_EQ(a.status, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(a.packet.error, 0x55u);  // the packet is not touched
  }
}

// The stop waits for requests already being served, but not for ever.
TEST_F(SideDeviceTest, RefusalWaitIsBounded) {
  start("0x6000");
  InterlockedIncrement(&ext_->inflight_requests);
  LARGE_INTEGER t0, t1;
  KeQuerySystemTime(&t0);
  EXPECT_FALSE(side_device_refuse_requests(ext_, 50));
  KeQuerySystemTime(&t1);
  EXPECT_GE(t1.QuadPart - t0.QuadPart, 50 * (LONGLONG)kMs);
  InterlockedDecrement(&ext_->inflight_requests);
  EXPECT_TRUE(side_device_refuse_requests(ext_, 50));
}

}  // namespace
