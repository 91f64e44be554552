// Configuration-flash programmer interface and the EPCS serial configuration device algorithm.
// The base drives an EPCS1/4/16 bit by bit over six lines; its line primitives drive nothing and
// derived programmers bind them. The SPI programmers replace most operations.
#pragma once

#include <cstdint>

#include "IOApi/Firmware/CImageBuffer.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

// Serial configuration device opcodes.
enum EpcsCommand : uint8_t {
  kEpcsReadSiliconId = 0xAB,
  kEpcsReadBytes = 0x03,
  kEpcsWriteEnable = 0x06,
  kEpcsEraseBulk = 0xC7,
  kEpcsReadStatus = 0x05,
  kEpcsWriteBytes = 0x02,
};

// Progress states reported by GetProgress.
enum FlashProgressState : uint32_t {
  kFlashIdle = 0,
  kFlashProgramming = 1,
  kFlashReading = 2,
  kFlashVerifying = 3,
};

// Result of ReadSiliconId when the image does not fit the device.
constexpr uint32_t kFlashWrongFile = 0xFFFFFFECu;  // -20

// Asked by the word passes at the end of each page of the image; true stops the pass there.
using FlashStopPoll = bool (*)(void* context);

class CFlashProgrammer : public PoolObject {
 public:
  CFlashProgrammer();
  virtual ~CFlashProgrammer();
  CFlashProgrammer(const CFlashProgrammer&) = delete;
  CFlashProgrammer& operator=(const CFlashProgrammer&) = delete;

  // Results are 1 for success and 0 for failure unless said otherwise.
  virtual uint32_t LoadImageFromBuffer(uint8_t* buffer, uint32_t length);
  virtual uint32_t LoadImageFromFile(CString fileName);
  virtual uint32_t OpenDevice();
  virtual uint32_t CloseDevice();
  virtual uint32_t ReadToImage();
  virtual uint32_t ProgramAndVerify();
  virtual uint32_t Program();
  virtual uint32_t Verify();
  // Pulses the FPGA's configuration line and waits 500 ms for the reload.
  virtual uint32_t Reconfigure();
  // state: 1 programming, 2 reading back, 3 verifying; percent 0..100.
  virtual uint32_t GetProgress(uint32_t* state, uint32_t* percent);
  virtual uint32_t ReconfigureNoWait();
  virtual uint32_t AfterReconfigure();
  virtual uint32_t OpenImageForRead();
  virtual uint32_t OpenImageForWrite();
  virtual uint32_t ReleaseImage();
  virtual uint32_t GetImageSize(uint32_t* size);
  virtual uint32_t RewindImage();

  // The word passes (program, verify, read back) ask `poll` after each page (kSpiPageSize bytes)
  // they finished and before their first, the erases before each sector; once it answers true the
  // pass ends there with 0, and so does every later pass, until the poll is set again. Null (the default): passes are not stopped.
  void SetStopPoll(FlashStopPoll poll, void* context) {
    m_stop_poll = poll;
    m_stop_context = context;
    m_stopped = false;
  }
  // A pass ended on the stop poll.
  bool Stopped() const { return m_stopped; }
  // Image bytes the last programming pass wrote to the flash.
  uint32_t ProgrammedBytes() const { return m_programmed; }

 protected:
  // Opens the image and the device and reads the image size; 1 when all three succeeded.
  uint32_t BeginSession(uint32_t* length);
  // Closes the device and releases the image (both always run); 1 when both succeeded.
  uint32_t EndSession();
  // Ends the session whatever the session's passes gave: 1 when they succeeded (`passed`) and the
  // session ended well.
  uint32_t FinishSession(bool passed);
  // Line primitives: drive nothing here; a programmer wired to real lines replaces them.
  virtual uint32_t SetClockLine(uint32_t level);
  virtual uint32_t SetDataLine(uint32_t bit);
  virtual uint32_t ReadDataLine(uint32_t* bit);
  virtual uint32_t SetSelectLine(uint32_t level);
  virtual uint32_t SetConfigLine(uint32_t level);
  virtual uint32_t SetEnableLine(uint32_t level);
  virtual uint32_t FlushLines();

  uint32_t SendByte(uint8_t byte);
  uint32_t SendByteMsbFirst(uint8_t byte);
  uint32_t ReadByte(uint32_t* result);
  uint32_t ReadByteMsbFirst(uint32_t* result);

  uint32_t BeginDeviceAccess();
  uint32_t EndDeviceAccess();
  uint32_t BeginImageOperation(uint32_t* size);
  uint32_t EndImageOperation();

  // 1, 0 for an unsupported device, or kFlashWrongFile; length 0xFF skips the size test.
  uint32_t ReadSiliconId(uint32_t length);
  uint32_t EraseDevice();
  uint32_t ProgramDevice(uint32_t length);
  uint32_t VerifyDevice(uint32_t length);
  uint32_t ReadDevice();

  void SetProgress(uint32_t state, uint32_t percent);

  // Word passes of the SPI flash programmers over their access object's word read.
  using WordReader = bool (*)(void* access, uint32_t address, uint32_t* value);
  // The next image word (0xFF past the end of the image); 0 when nothing is left.
  uint32_t ReadImageWord(uint32_t* word);
  // Compares `length` image bytes with the flash from `offset`; the first difference (or a word
  // that cannot be read) is logged and shown, and gives 0.
  uint32_t VerifyWords(WordReader read, void* access, uint32_t length, uint32_t offset);
  // Reads `total` flash bytes from `offset` into the image; a word that cannot be read gives 0.
  uint32_t ReadBackWords(WordReader read, void* access, uint32_t offset, uint32_t total);
  // Writes `length` image bytes to the flash from `offset`, a word at a time through `write`; after
  // each word the programming percentage of the bytes written before it, or with `countWritten`
  // including it; then 100. A word that cannot be written gives 0.
  using WordWriter = bool (*)(void* access, uint32_t address, uint32_t value);
  uint32_t ProgramWords(WordWriter write, void* access, uint32_t length, uint32_t offset, bool countWritten);

  // True once the stop poll answered true (asked at `done` bytes of a pass, on page ends only).
  bool StopAsked(uint32_t done);
  // A flash's sector erases (anything with EraseSector) that ask the stop poll before each: a
  // stopped erase fails at the next sector.
  template <typename Flash>
  struct StoppableSectors {
    CFlashProgrammer& programmer;
    Flash& flash;
    bool EraseSector(uint32_t address) { return !programmer.StopAsked(0) && flash.EraseSector(address); }
  };

  CImageBuffer* m_image = nullptr;
  // State in the high word, percent in the low: written by the programming thread, read by any
  // other as one interlocked 64-bit value, so a reader never sees a torn pair.
  volatile LONGLONG m_progress = 0;
  uint32_t m_epcs_number = 0;
  int32_t m_device_size = 0;
  CCriticalSection* m_lock = nullptr;
  FlashStopPoll m_stop_poll = nullptr;
  void* m_stop_context = nullptr;
  bool m_stopped = false;
  uint32_t m_programmed = 0;
};

}  // namespace iosdk
