#include "IOApi/Bus/CCardDeviceBase.h"

#include "Runtime/runtime.h"
#include "IOApi/Bus/DeviceIoBlock.h"
#include "IOApi/Bus/RegisterHooks.h"
#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

namespace {

constexpr uint32_t kMaxDevices = 64;
constexpr uint32_t kWindowStart = 0x1000;
constexpr uint32_t kWindowEnd = 0x8000;
constexpr uint32_t kFpgaTypeAt6000 = 0x70300;
constexpr uint32_t kRegCardTypeNew = 0x6000;
constexpr uint32_t kRegCardTypeOld = 0x6010;
constexpr uint32_t kRegFpgaVersion = 0x600C;

// FPGA I2C engine.
constexpr uint32_t kI2cRequest = 0x6000;  // bit 29: bus request, cleared for a transfer
constexpr uint32_t kI2cRequestBit = 29;
constexpr uint32_t kI2cStatus = 0x6044;  // bit 3: bus busy
constexpr uint32_t kI2cBusyBit = 3;
constexpr uint32_t kI2cBusyLooks = 1001;
constexpr uint32_t kI2cByteEngineFrom = 0x60300;
constexpr uint32_t kI2cControl = 0x605C;  // bit 0 read start, bit 1 write start
constexpr uint32_t kI2cWriteData = 0x6058;
constexpr uint32_t kI2cDone = 0x6060;  // bit 0 read done (data in bits 8-15), bit 1 write done
constexpr uint32_t kI2cReadAddress = 0x6064;
constexpr uint32_t kI2cOld = 0x6024;  // bit 9 busy, bit 15 byte stage busy, data in bits 16-23
constexpr uint32_t kI2cOldBusyBit = 9;
constexpr uint32_t kI2cOldStageBit = 15;
// How long a command word waits for the older engine to finish the one before (100-ns units).
constexpr LONGLONG kEngineIdleBound = 100000;
constexpr uint32_t kWaitLooks = 1000;

bool InWindow(uint32_t offset) { return offset >= kWindowStart && offset < kWindowEnd; }

}  // namespace

HANDLE CCardDeviceBase::OpenModelDeviceHandle(const WCHAR* format, uint32_t index, uint32_t identity) {
  WCHAR name[50] = {};
  swprintf(name, 50, format, 1, 0, 0, index);
  HANDLE device = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD error = GetLastError();
  WCHAR line[256] = {};
  swprintf(line, 256, u"%x Index=%d,hDevice = 0x%x wszDeviceName=%s GetLastError=%d", identity, index,
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(device)), name, error);
  OutputDebugStringW(line);
  return device;
}

bool CCardDeviceBase::send_request(HANDLE handle, uint32_t code, void* block, uint32_t size) {
  DWORD returned = 0;
  return DeviceIoControl(handle, code, block, size, block, size, &returned, nullptr) != FALSE;
}

uint32_t CCardDeviceBase::OpenIndex(uint32_t index, HANDLE* handle, uint32_t* cardType, uint32_t* fpgaVersion) {
  // "\\.\zEv6000_v%d%d%d-%d" with 1, 0, 0 and the index, built here: the substitute formatters
  // format nothing.
  WCHAR name[32] = u"\\\\.\\zEv6000_v100-";
  size_t length = 0;
  while (name[length]) ++length;
  WCHAR digits[11];
  size_t count = 0;
  uint32_t rest = index;
  do {
    digits[count++] = static_cast<WCHAR>(u'0' + rest % 10);
    rest /= 10;
  } while (rest);
  while (count) name[length++] = digits[--count];
  name[length] = 0;
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!is_valid_handle(h)) return 0;
  m_hIoctl = h;
  if (handle) *handle = h;
  uint32_t version = 0;
  ReadRegisterIoctl(kRegFpgaVersion, &version);
  m_uiFpgaVersion = version;
  if (fpgaVersion) *fpgaVersion = version;
  uint32_t type = 0;
  ReadRegisterIoctl(version >= kFpgaTypeAt6000 ? kRegCardTypeNew : kRegCardTypeOld, &type);
  if (cardType) *cardType = type;
  return 1;
}

uint32_t CCardDeviceBase::EnumerateDevices(uint32_t* count) {
  uint32_t found = 0;
  for (uint32_t index = 0; index < kMaxDevices; ++index) {
    HANDLE h = nullptr;
    uint32_t type = 0, version = 0;
    if (!OpenIndex(index, &h, &type, &version)) break;
    CloseHandle(h);
    m_hIoctl = nullptr;
    Sleep(10);
    ++found;
  }
  if (count) *count = found;
  return found > 0 ? 1 : 0;
}

uint32_t CCardDeviceBase::ReadRegisterIoctl(uint32_t offset, uint32_t* value) {
  if (!InWindow(offset) || !value) return 0;
  return read_register_request(m_hIoctl, offset, value);
}

uint32_t CCardDeviceBase::WriteRegisterIoctl(uint32_t offset, uint32_t value) {
  if (!InWindow(offset)) return 0;
  return write_register_request(m_hIoctl, offset, value);
}

uint32_t CCardDeviceBase::write_register_request(HANDLE handle, uint32_t offset, uint32_t value) {
  DeviceIoBlock block;
  block.put32(0, kCmdWriteRegister);
  block.put32(8, offset);
  block.put32(12, value);
  return send_request(handle, kIoctlSideDevice, &block, DeviceIoBlock::kSize) ? 1 : 0;
}

uint32_t CCardDeviceBase::read_register_request(HANDLE handle, uint32_t offset, uint32_t* value) {
  DeviceIoBlock block;
  block.put32(0, kCmdReadRegister);
  block.put32(8, offset);
  DWORD returned = 0;
  if (!DeviceIoControl(handle, kIoctlSideDevice, &block, DeviceIoBlock::kSize, &block, DeviceIoBlock::kSize, &returned,
                       nullptr))
    return 0;
  if (returned >= 16 && value) *value = block.value();
  return 1;
}

uint32_t CCardDeviceBase::GetRegisterBitIoctl(uint32_t offset, uint32_t bit, uint32_t* value) {
  return GetRegisterBitWith([this](uint32_t o, uint32_t* v) { return ReadRegisterIoctl(o, v); }, offset, bit, value);
}

uint32_t CCardDeviceBase::SetRegisterBitIoctl(uint32_t offset, uint32_t bit, uint32_t value) {
  return SetRegisterBitWith([this](uint32_t o, uint32_t* v) { return ReadRegisterIoctl(o, v); },
                            [this](uint32_t o, uint32_t v) { return WriteRegisterIoctl(o, v); }, offset, bit, value);
}

bool CCardDeviceBase::note_register_word(uint32_t word) {
  if (word != 0xFFFFFFFF) {
    __atomic_store_n(&m_all_ones_since, 0, __ATOMIC_RELEASE);
    return card_gone();
  }
  const int64_t now = now_100ns();
  int64_t since = 0;
  // The first wait of a run starts it (a clock of 0 counts as 1).
  if (__atomic_compare_exchange_n(&m_all_ones_since, &since, now ? now : 1, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE))
    since = now;
  if (now - since >= kCardWedgedAfter) mark_card_gone();
  return card_gone();
}

uint32_t CCardDeviceBase::WaitRegisterBit(uint32_t offset, uint32_t bit, uint32_t value) {
  for (uint32_t look = 0; look < kWaitLooks; ++look) {
    uint32_t current = 0;
    if (GetRegisterBitIoctl(offset, bit, &current) && current == value) return 1;
    Sleep(0);
  }
  return 0;
}

namespace {

// Waits, on the clock and bounded, for the older engine to finish its command: a command written
// while it is busy would be lost. False, with a log line, when it stays busy.
bool wait_engine_idle(CCardDeviceBase& dev) {
  const LONGLONG deadline = now_100ns() + kEngineIdleBound;
  while (true) {
    uint32_t busy = 1;
    if (!dev.GetRegisterBitIoctl(kI2cOld, kI2cOldBusyBit, &busy)) return false;
    if (!busy) return true;
    if (now_100ns() >= deadline) break;
    Sleep(1);
  }
  g_SdkLogger.Write(u"I2C engine still busy: command not sent");
  return false;
}

// One byte through the engine of the card's FPGA generation; `read` fills `*data`.
struct I2cByteStep {
  CCardDeviceBase& dev;
  uint32_t device;
  uint32_t sub;

  bool write_new(uint8_t data) {
    return dev.WaitRegisterBit(kI2cControl, 1, 0) &&
           dev.WriteRegisterIoctl(kI2cWriteData, (uint32_t(data) << 16) | ((sub & 0xFF) << 8) | (device & 0xFF)) &&
           dev.SetRegisterBitIoctl(kI2cControl, 1, 1) && dev.WaitRegisterBit(kI2cDone, 1, 1);
  }
  bool read_new(uint8_t* data) {
    uint32_t reg = 0;
    if (!(dev.WaitRegisterBit(kI2cControl, 0, 0) &&
          dev.WriteRegisterIoctl(kI2cReadAddress, ((sub & 0xFF) << 8) | (device & 0xFF)) &&
          dev.SetRegisterBitIoctl(kI2cControl, 0, 1) && dev.WaitRegisterBit(kI2cDone, 0, 1) &&
          dev.ReadRegisterIoctl(kI2cDone, &reg)))
      return false;
    *data = static_cast<uint8_t>(reg >> 8);
    return true;
  }
  // Older engine: the Part's sequence. A command word is only written to an idle engine, which
  // would drop it while busy with the one before.
  bool command(uint32_t word) { return wait_engine_idle(dev) && dev.WriteRegisterIoctl(kI2cOld, word); }
  bool start() {
    return command(((device & 0xFE) << 8) | 0x91) && dev.WaitRegisterBit(kI2cOld, kI2cOldBusyBit, 0) &&
           dev.WaitRegisterBit(kI2cOld, kI2cOldStageBit, 0) && command(((sub & 0xFF) << 8) | 0x11);
  }
  bool write_old(uint8_t data) { return start() && command((uint32_t(data) << 8) + 0x51); }
  bool read_old(uint8_t* data) {
    uint32_t reg = 0;
    if (!(start() && command(((device & 0xFE) << 8) | 0x191) && dev.WaitRegisterBit(kI2cOld, kI2cOldBusyBit, 0) &&
          command(0x69) && dev.WaitRegisterBit(kI2cOld, kI2cOldBusyBit, 0) && dev.ReadRegisterIoctl(kI2cOld, &reg)))
      return false;
    *data = static_cast<uint8_t>(reg >> 16);
    return true;
  }
};

// Per byte: take the bus (bit 29 of 0x6000 cleared), wait while it is busy, transfer, give it
// back. A failure ends the transfer at once with the bus still taken. A write sends `in`, a read
// fills `out`.
uint32_t i2c_transfer(CCardDeviceBase& dev, uint32_t device, uint32_t sub, const uint8_t* in, uint8_t* out,
                     uint32_t count) {
  const bool read = out != nullptr;
  const bool byteEngine = dev.m_uiFpgaVersion >= kI2cByteEngineFrom;
  for (uint32_t i = 0; i < count; ++i) {
    if (!dev.SetRegisterBitIoctl(kI2cRequest, kI2cRequestBit, 0)) return 0;
    uint32_t busy = 1;
    uint32_t looks = 0;
    while (true) {
      if (!dev.GetRegisterBitIoctl(kI2cStatus, kI2cBusyBit, &busy)) return 0;
      if (!busy) break;
      if (++looks >= kI2cBusyLooks) return 0;
      Sleep(1);
    }
    // A write sends every byte to the same sub-address; a read asks sub-address + i for byte i.
    I2cByteStep step{dev, device, read ? sub + i : sub};
    bool ok;
    if (read) {
      ok = byteEngine ? step.read_new(&out[i]) : step.read_old(&out[i]);
    } else {
      ok = byteEngine ? step.write_new(in[i]) : step.write_old(in[i]);
    }
    if (!ok) return 0;
    if (!dev.SetRegisterBitIoctl(kI2cRequest, kI2cRequestBit, 1)) return 0;
  }
  return 1;
}

}  // namespace

uint32_t CCardDeviceBase::I2cWrite(uint32_t device, uint32_t subAddress, const uint8_t* data, uint32_t count) {
  if (!data && count) return 0;
  m_csLock.Lock();
  uint32_t result = i2c_transfer(*this, device, subAddress, data, nullptr, count);
  m_csLock.Unlock();
  return result;
}

uint32_t CCardDeviceBase::I2cRead(uint32_t device, uint32_t subAddress, uint8_t* data, uint32_t count) {
  if (!data && count) return 0;
  m_csLock.Lock();
  uint32_t result = i2c_transfer(*this, device, subAddress, nullptr, data, count);
  m_csLock.Unlock();
  // A failed byte spoils the whole reading.
  if (!result)
    for (uint32_t i = 0; i < count; ++i) data[i] = 0xFF;
  return result;
}

}  // namespace iosdk
