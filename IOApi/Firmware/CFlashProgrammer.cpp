/*
 * Moves a configuration image between an image buffer and a serial flash by two routes. The bit
 * route builds bytes from virtual line primitives, EPCS commands from bytes and whole operations
 * from commands, so a derived class only has to supply the lines. The word route takes a reader or
 * writer callback with its access object and adds stop polling. Both routes share the image's
 * current position, which a programming pass advances and a verify pass rewinds, and both report
 * through one packed progress value.
 */
#include "IOApi/Firmware/CFlashProgrammer.h"

#include <cstring>

#include "Runtime/runtime.h"
#include "IOApi/Bus/SpiFlashSequences.h"
#include "IOApi/Core/SdkLogger.h"
#include "Platform/Kernel/interlocked64.h"
#include "Platform/Kernel/ntddk.h"

namespace iosdk {

namespace {

// Longest a busy device may keep the status bit set before the operation gives up (bulk erase of
// an EPCS16 takes up to 40 s); polls pause 10 ms once the first few reads find it still busy.
constexpr uint64_t kBusyLimit100ns = 60ull * 10000000ull;
constexpr uint32_t kBusyFreePolls = 16;

// Mirrors the byte, bit 0 swapping with bit 7: the write-enable opcode 0x06 becomes 0x60. Sending
// the mirrored byte least significant bit first puts the original on the wire most significant bit
// first.
uint8_t ReverseBits(uint8_t byte) {
  uint8_t r = 0;
  for (int i = 0; i < 8; i++)
    if (byte & (1u << i)) r |= static_cast<uint8_t>(0x80u >> i);
  return r;
}

// Interrupt time ignores changes to the wall clock, so a clock adjustment cannot stretch or cut a
// timeout.
uint64_t Now100ns() { return KeQueryInterruptTime(); }

}  // namespace

CFlashProgrammer::CFlashProgrammer() {
  m_image = new CImageBuffer();
  m_lock = new CCriticalSection();
}

CFlashProgrammer::~CFlashProgrammer() {
  delete m_lock;
  delete m_image;
}

uint32_t CFlashProgrammer::LoadImageFromBuffer(uint8_t* buffer, uint32_t length) {
  if (!m_image) return 0;
  m_image->SetMemorySource(buffer, length);
  return 1;
}

uint32_t CFlashProgrammer::LoadImageFromFile(CString fileName) {
  if (!m_image) return 0;
  m_image->SetFileSource(fileName);
  return 1;
}

// These defaults succeed without doing anything, so the operations below run unchanged when a
// programmer has nothing to open, close or follow up.
uint32_t CFlashProgrammer::OpenDevice() { return 1; }
uint32_t CFlashProgrammer::CloseDevice() { return 1; }
uint32_t CFlashProgrammer::AfterReconfigure() { return 1; }

uint32_t CFlashProgrammer::OpenImageForRead() { return m_image ? m_image->Open(0, 1) : 0; }
uint32_t CFlashProgrammer::OpenImageForWrite() { return m_image ? m_image->Open(1, 1) : 0; }

uint32_t CFlashProgrammer::ReleaseImage() {
  if (m_image) m_image->Release();
  return 1;
}

uint32_t CFlashProgrammer::GetImageSize(uint32_t* size) { return m_image ? m_image->GetSize(size) : 0; }

uint32_t CFlashProgrammer::RewindImage() {
  if (!m_image) return 0;
  m_image->Rewind();
  return 1;
}

uint32_t CFlashProgrammer::GetProgress(uint32_t* state, uint32_t* percent) {
  m_lock->Lock();
  // Adding 0 reads both halves in one atomic step, so the state and percent handed back belong to
  // the same update.
  const uint64_t progress = static_cast<uint64_t>(InterlockedExchangeAdd64(&m_progress, 0));
  m_lock->Unlock();
  *state = static_cast<uint32_t>(progress >> 32);
  *percent = static_cast<uint32_t>(progress);
  return 1;
}

// Packs the pair into one value: state 1 at 50 percent is stored as 0x0000000100000032.
void CFlashProgrammer::SetProgress(uint32_t state, uint32_t percent) {
  m_lock->Lock();
  InterlockedExchange64(&m_progress, static_cast<LONGLONG>((static_cast<uint64_t>(state) << 32) | percent));
  m_lock->Unlock();
}

// ---------------------------------------------------------------- lines
uint32_t CFlashProgrammer::SetClockLine(uint32_t /*level*/) { return 1; }
uint32_t CFlashProgrammer::SetDataLine(uint32_t /*bit*/) { return 1; }
// Leaves the caller's bit as it was. ReadByte presets it to 0, so with these defaults
// ReadSiliconId gets id 0 and stops at its unsupported-device error.
uint32_t CFlashProgrammer::ReadDataLine(uint32_t* /*bit*/) { return 1; }
uint32_t CFlashProgrammer::SetSelectLine(uint32_t /*level*/) { return 1; }
uint32_t CFlashProgrammer::SetConfigLine(uint32_t /*level*/) { return 1; }
uint32_t CFlashProgrammer::SetEnableLine(uint32_t /*level*/) { return 1; }
uint32_t CFlashProgrammer::FlushLines() { return 1; }

// Least significant bit first. Each bit goes on the data line while the clock is low, so it is
// stable when the rising edge clocks it into the device.
uint32_t CFlashProgrammer::SendByte(uint8_t byte) {
  for (int i = 0; i < 8; i++) {
    if (!SetClockLine(0) || !SetDataLine((byte >> i) & 1) || !SetClockLine(1)) return 0;
  }
  return 1;
}

uint32_t CFlashProgrammer::SendByteMsbFirst(uint8_t byte) { return SendByte(ReverseBits(byte)); }

// The first bit clocked in becomes bit 0. A derived programmer may queue line changes, so
// FlushLines runs before the data line is sampled; without it the sample could predate the clock
// edge.
uint32_t CFlashProgrammer::ReadByte(uint32_t* result) {
  *result = 0;
  if (!FlushLines()) return 0;
  for (int i = 0; i < 8; i++) {
    uint32_t bit = 0;
    if (!SetClockLine(0)) return 0;
    Sleep(0);
    if (!SetClockLine(1)) return 0;
    Sleep(0);
    if (!FlushLines() || !ReadDataLine(&bit)) return 0;
    if (bit == 1) *result |= 1u << i;
  }
  return 1;
}

uint32_t CFlashProgrammer::ReadByteMsbFirst(uint32_t* result) {
  if (!ReadByte(result)) return 0;
  *result = ReverseBits(static_cast<uint8_t>(*result));
  return 1;
}

// ---------------------------------------------------------------- sequences
uint32_t CFlashProgrammer::BeginDeviceAccess() {
  // Select ends high, so the first command can start by pulling it low. The chain stops at the
  // first line that fails, which may leave the configuration line already low; callers therefore
  // run EndDeviceAccess after a failure here too.
  return SetConfigLine(0) && SetEnableLine(1) && SetSelectLine(1) && FlushLines() ? 1 : 0;
}

uint32_t CFlashProgrammer::EndDeviceAccess() {
  return SetEnableLine(0) && SetConfigLine(1) && SetSelectLine(1) && FlushLines() ? 1 : 0;
}

uint32_t CFlashProgrammer::BeginImageOperation(uint32_t* size) {
  return OpenImageForRead() && OpenDevice() && GetImageSize(size) ? 1 : 0;
}

uint32_t CFlashProgrammer::EndImageOperation() {
  // Both calls run before either result is tested, so a failed close still releases the image.
  uint32_t closed = CloseDevice();
  uint32_t released = ReleaseImage();
  return closed && released ? 1 : 0;
}

uint32_t CFlashProgrammer::ReadSiliconId(uint32_t length) {
  uint32_t id = 0;
  if (!SetSelectLine(0) || !SendByteMsbFirst(kEpcsReadSiliconId)) return 0;
  // The device expects three dummy bytes after this opcode before it answers with its id.
  for (int i = 0; i < 3; i++)
    if (!SendByteMsbFirst(0x00)) return 0;
  if (!FlushLines() || !ReadByteMsbFirst(&id)) return 0;
  switch (id) {
    case 0x10: m_epcs_number = 1; break;
    case 0x12: m_epcs_number = 4; break;
    case 0x14: m_epcs_number = 16; break;
    default:
      fprintf(__iob_func(), "\nError: Unsupported Device");
      return 0;
  }
  fprintf(__iob_func(), "\nInfo: Silicon ID - 0x%x \n", id);
  fprintf(__iob_func(), "Info: Serial Configuration Device - EPCS%d\n", m_epcs_number);
  // An EPCS4 gives 4 x 0x20000 = 0x80000 bytes. ReadDevice takes its length from this field, so
  // the id has to be read before it.
  m_device_size = static_cast<int32_t>(m_epcs_number * 0x20000u);
  if (static_cast<uint32_t>(m_device_size) < length && length != 0xFF) {
    fprintf(__iob_func(), "\nError: Wrong programming file");
    // This result is non-zero, so callers compare with 1; a plain truth test would let the erase
    // run for an image that does not fit. Select is still low here, and EndDeviceAccess raises it.
    return kFlashWrongFile;
  }
  return SetSelectLine(1) && FlushLines() ? 1 : 0;
}

namespace {

// Status reads while the write-in-progress bit is set, bounded on the kernel clock.
template <typename ReadStatus>
uint32_t WaitWhileBusy(ReadStatus readStatus) {
  // The limit is tested only after a read that found the device busy, so a device that finished
  // during the last pause still counts as done. A failed read gives 0 at once.
  uint64_t start = Now100ns();
  for (uint32_t polls = 0;; polls++) {
    uint32_t status = 0;
    if (!readStatus(&status)) return 0;
    if (!(status & 1)) return 1;
    if (Now100ns() - start > kBusyLimit100ns) return 0;
    if (polls >= kBusyFreePolls) Sleep(10);
  }
}

}  // namespace

uint32_t CFlashProgrammer::EraseDevice() {
  // Write enable needs a select cycle of its own: the device acts on it when select rises, and
  // ignores an erase that arrives without it.
  if (!SetSelectLine(0) || !SendByteMsbFirst(kEpcsWriteEnable) || !SetSelectLine(1) || !FlushLines()) return 0;
  if (!SetSelectLine(0) || !SendByteMsbFirst(kEpcsEraseBulk) || !SetSelectLine(1) || !FlushLines()) return 0;
  // Select stays low after this opcode because the device repeats its status byte for as long as
  // it is clocked; the wait below can then read byte after byte without sending the command again.
  if (!SetSelectLine(0) || !SendByteMsbFirst(kEpcsReadStatus) || !FlushLines()) return 0;
  fprintf(__iob_func(), "Info: Erasing...\n");
  if (!WaitWhileBusy([this](uint32_t* s) { return ReadByteMsbFirst(s); })) {
    SetSelectLine(1);
    FlushLines();
    return 0;
  }
  fprintf(__iob_func(), "Info: Erase Done");
  return SetSelectLine(1) && FlushLines() ? 1 : 0;
}

uint32_t CFlashProgrammer::ProgramDevice(uint32_t length) {
  fprintf(__iob_func(), "\nInfo: Start programming process.\n");
  SetProgress(kFlashProgramming, 0);
  // Rounds up to whole pages: 600 bytes give 3 pages, the last holding 600 % 256 = 88 bytes, while
  // 512 bytes give 2 full ones.
  uint32_t pages = length / 256 + (length % 256 ? 1 : 0);
  if (!SetSelectLine(0) || !SendByteMsbFirst(kEpcsWriteEnable) || !SetSelectLine(1) || !FlushLines()) return 0;
  fprintf(__iob_func(), "\nInfo: Programming...\n");
  for (uint32_t p = 0; p < pages; p++) {
    uint32_t address = p * 256;
    // The device drops its write enable once a page write completes, so each page has to send it
    // again.
    if (!SetSelectLine(0) || !SendByteMsbFirst(kEpcsWriteEnable) || !SetSelectLine(1) || !FlushLines()) return 0;
    if (!SetSelectLine(0) || !SendByteMsbFirst(kEpcsWriteBytes) ||
        !SendByteMsbFirst(static_cast<uint8_t>(address >> 16)) ||
        !SendByteMsbFirst(static_cast<uint8_t>(address >> 8)) || !SendByteMsbFirst(static_cast<uint8_t>(address)) ||
        !FlushLines())
      return 0;
    uint32_t count = (p == pages - 1 && length % 256) ? length % 256 : 256;
    for (uint32_t i = 0; i < count; i++) {
      uint8_t byte = 0;
      // Image bytes go out least significant bit first, unlike the opcode and address.
      // VerifyDevice and ReadDevice use the matching ReadByte, so a byte comes back as it stood in
      // the image; changing the order on one side alone breaks the comparison.
      if (m_image->Read(&byte, 1, 0) != 1 || !SendByte(byte)) return 0;
    }
    if (!SetSelectLine(1) || !FlushLines()) return 0;
    if (!SetSelectLine(0) || !SendByteMsbFirst(kEpcsReadStatus) || !FlushLines()) return 0;
    if (!WaitWhileBusy([this](uint32_t* s) { return ReadByteMsbFirst(s); })) return 0;
    if (!SetSelectLine(1) || !FlushLines()) return 0;
    // Counts the pages before this one: 3 pages report 0, 33 and 66, and 100 follows after the
    // loop. The product is 64 bits wide so that it cannot overflow.
    SetProgress(kFlashProgramming, static_cast<uint32_t>(static_cast<uint64_t>(p) * 100 / pages));
  }
  SetProgress(kFlashProgramming, 100);
  fprintf(__iob_func(), "Info: Programming successful\n");
  return 1;
}

uint32_t CFlashProgrammer::VerifyDevice(uint32_t length) {
  fprintf(__iob_func(), "Info: Verifying...\n");
  SetProgress(kFlashVerifying, 0);
  // A preceding programming pass has consumed the image, so the comparison must return to its
  // first byte.
  if (!RewindImage()) return 0;
  if (!SetSelectLine(0) || !SendByteMsbFirst(kEpcsReadBytes) || !SendByteMsbFirst(0) || !SendByteMsbFirst(0) ||
      !SendByteMsbFirst(0) || !FlushLines())
    return 0;
  // One read command serves the whole length because the device advances the address itself;
  // raising select inside the loop would end the read.
  for (uint32_t i = 0; i < length; i++) {
    uint32_t device = 0;
    uint8_t expected = 0;
    if (!ReadByte(&device)) return 0;
    if (m_image->Read(&expected, 1, 0) != 1 || device != expected) return 0;
    if (i % 256 == 0) SetProgress(kFlashVerifying, static_cast<uint32_t>(static_cast<uint64_t>(i) * 100 / length));
  }
  fprintf(__iob_func(), "Info: Verify completed\n");
  SetProgress(kFlashVerifying, 100);
  return SetSelectLine(1) && FlushLines() ? 1 : 0;
}

uint32_t CFlashProgrammer::ReadDevice() {
  fprintf(__iob_func(), "Info: Reading...\n");
  SetProgress(kFlashReading, 0);
  if (!SetSelectLine(0) || !SendByteMsbFirst(kEpcsReadBytes) || !SendByteMsbFirst(0) || !SendByteMsbFirst(0) ||
      !SendByteMsbFirst(0) || !FlushLines())
    return 0;
  uint32_t size = static_cast<uint32_t>(m_device_size);
  for (uint32_t i = 0; i < size; i++) {
    uint32_t device = 0;
    if (!ReadByte(&device)) return 0;
    uint8_t byte = static_cast<uint8_t>(device);
    m_image->Write(&byte, 1);
    if (i % 256 == 0) SetProgress(kFlashReading, static_cast<uint32_t>(static_cast<uint64_t>(i) * 100 / size));
  }
  if (!SetSelectLine(1) || !FlushLines()) return 0;
  fprintf(__iob_func(), "Info: Read successful\n");
  SetProgress(kFlashReading, 100);
  return 1;
}

// ---------------------------------------------------------------- operations
// Once BeginDeviceAccess ran, EndDeviceAccess runs too, also when the device access failed partway
// or a later step failed, so the FPGA is never left held in configuration.
uint32_t CFlashProgrammer::ReadToImage() {
  // The device opens before the image here, so a device that fails to open leaves the image
  // unopened and nothing to undo.
  if (!OpenDevice()) return 0;
  bool ok = OpenImageForWrite() == 1;
  if (ok) {
    ok = BeginDeviceAccess() == 1 && ReadSiliconId(0xFF) == 1 && ReadDevice() == 1;
    if (!EndDeviceAccess()) ok = false;
  }
  uint32_t ended = EndImageOperation();
  return ok ? ended : 0;
}

uint32_t CFlashProgrammer::ProgramAndVerify() {
  uint32_t size = 0;
  if (!BeginImageOperation(&size)) return 0;
  // The order protects the flash contents: the id and size tests come before the erase, so an
  // unsupported device or an oversized image stops the chain with nothing erased.
  bool ok = BeginDeviceAccess() == 1 && ReadSiliconId(size) == 1 && EraseDevice() && ProgramDevice(size) &&
            VerifyDevice(size);
  if (!EndDeviceAccess()) ok = false;
  uint32_t ended = EndImageOperation();
  return ok ? ended : 0;
}

uint32_t CFlashProgrammer::Program() {
  uint32_t size = 0;
  if (!BeginImageOperation(&size)) return 0;
  bool ok = BeginDeviceAccess() == 1 && ReadSiliconId(size) == 1 && EraseDevice() && ProgramDevice(size);
  if (!EndDeviceAccess()) ok = false;
  uint32_t ended = EndImageOperation();
  return ok ? ended : 0;
}

uint32_t CFlashProgrammer::Verify() {
  uint32_t size = 0;
  if (!BeginImageOperation(&size)) return 0;
  bool ok = BeginDeviceAccess() == 1 && ReadSiliconId(size) == 1 && VerifyDevice(size);
  if (!EndDeviceAccess()) ok = false;
  uint32_t ended = EndImageOperation();
  return ok ? ended : 0;
}

uint32_t CFlashProgrammer::Reconfigure() {
  // The device is closed before the wait, so it is not held open while the FPGA reloads.
  if (!OpenDevice() || !SetConfigLine(0) || !SetConfigLine(1) || !CloseDevice()) return 0;
  Sleep(500);
  return 1;
}

uint32_t CFlashProgrammer::ReconfigureNoWait() {
  // Unlike Reconfigure, this leaves the device open and gives AfterReconfigure's result, so a
  // derived programmer decides there what follows the pulse.
  if (!OpenDevice() || !SetConfigLine(0) || !SetConfigLine(1)) return 0;
  return AfterReconfigure();
}

uint32_t CFlashProgrammer::ReadImageWord(uint32_t* word) {
  // Presetting 0xFF pads a short last word: the second word of a 6-byte image holds bytes 4 and 5
  // followed by two 0xFF, the value of erased flash.
  uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (!m_image || m_image->Read(bytes, 4, 0) == 0) return 0;
  memcpy(word, bytes, 4);
  return 1;
}

bool CFlashProgrammer::StopAsked(uint32_t done) {
  // The answer is latched: once true, the poll is not called again and later passes stop at their
  // first check. A pass at 0 bytes counts as a page boundary, which is why the sector erases pass
  // 0 to be asked each time.
  if (!m_stopped && done % kSpiPageSize == 0 && m_stop_poll && m_stop_poll(m_stop_context)) m_stopped = true;
  return m_stopped;
}

uint32_t CFlashProgrammer::VerifyWords(WordReader read, void* access, uint32_t length, uint32_t offset) {
  SetProgress(kFlashVerifying, 0);
  // Starts from the first image byte wherever the previous pass stopped. A zero length then fails,
  // whereas ProgramWords accepts it and gives 1.
  RewindImage();
  if (!access || !length) return 0;
  for (uint32_t i = 0; i < length;) {
    if (StopAsked(i)) return 0;
    uint32_t expected = 0, actual = 0;
    if (!ReadImageWord(&expected)) return 0;
    // A word that cannot be read fails the compare like a difference.
    bool ok = read(access, offset + i, &actual);
    if (!ok || actual != expected) {
      g_SdkLogger.WriteFormat("SPI-地址0x%x 写入值：0x%x 读取值:0x%x", offset + i, expected, actual);
      CString text;
      text.Format("SPI-地址0x%x 写入值：0x%x 读取值:0x%x", offset + i, expected, actual);
      AfxMessageBox(text, 0, 0);
      return 0;
    }
    i += 4;
    // The last word may reach past the length, so the count is capped: with 6 bytes the second
    // step makes i 8, and 6 x 100 / 6 reports 100 instead of 133.
    SetProgress(kFlashVerifying, static_cast<uint32_t>(static_cast<uint64_t>(i < length ? i : length) * 100 / length));
  }
  SetProgress(kFlashVerifying, 100);
  return 1;
}

uint32_t CFlashProgrammer::ProgramWords(WordWriter write, void* access, uint32_t length, uint32_t offset,
                                        bool countWritten) {
  // Cleared here and updated after each successful write, so after a stop or failure it tells how
  // far the flash was written. The image is read from its current position, with no rewind.
  m_programmed = 0;
  for (uint32_t i = 0; i < length;) {
    if (StopAsked(i)) return 0;
    uint32_t word = 0;
    if (!ReadImageWord(&word)) return 0;
    if (!write(access, offset + i, word)) return 0;
    m_programmed = i + 4 < length ? i + 4 : length;
    // For 16 bytes, the first word reports 0 percent without countWritten and 4 x 100 / 16 = 25
    // with it.
    const uint32_t done = countWritten ? (i + 4 < length ? i + 4 : length) : i;
    SetProgress(kFlashProgramming, static_cast<uint32_t>(static_cast<uint64_t>(done) * 100 / length));
    i += 4;
  }
  SetProgress(kFlashProgramming, 100);
  return 1;
}

uint32_t CFlashProgrammer::ReadBackWords(WordReader read, void* access, uint32_t offset, uint32_t total) {
  SetProgress(kFlashReading, 0);
  if (!access) return 0;
  for (uint32_t i = 0; i < total; i += 4) {
    // A stop leaves the words read so far in the image, so a result of 0 means its content is
    // incomplete.
    if (StopAsked(i)) return 0;
    uint32_t word = 0;
    // A word that cannot be read fails the read-back rather than leaving a hole in the image.
    if (!read(access, offset + i, &word)) return 0;
    m_image->Write(reinterpret_cast<const uint8_t*>(&word), 4);
    SetProgress(kFlashReading, static_cast<uint32_t>(static_cast<uint64_t>(i + 4) * 100 / total));
  }
  SetProgress(kFlashReading, 100);
  return 1;
}

uint32_t CFlashProgrammer::BeginSession(uint32_t* length) {
  return OpenImageForRead() && OpenDevice() && GetImageSize(length) ? 1 : 0;
}

uint32_t CFlashProgrammer::EndSession() {
  if (!CloseDevice()) {
    // The image is released on this path too; only the result differs, as a failed close outweighs
    // a good release.
    ReleaseImage();
    return 0;
  }
  return ReleaseImage();
}

uint32_t CFlashProgrammer::FinishSession(bool passed) {
  // The session ends before `passed` is looked at, so a failed pass cannot leave the device or
  // image open.
  const uint32_t ended = EndSession();
  return passed ? ended : 0;
}

}  // namespace iosdk
