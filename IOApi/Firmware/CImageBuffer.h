// One raw configuration image: the bytes a programmer writes into a configuration flash, compares
// with it or reads back from it. The image comes from the caller's memory or from a file read whole;
// a second copy in reversed 32-bit word order can be kept beside it.
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CImageBuffer : public PoolObject {
 public:
  CImageBuffer();
  // Frees an image that is still open, without copying it back.
  virtual ~CImageBuffer();
  CImageBuffer(const CImageBuffer&) = delete;
  CImageBuffer& operator=(const CImageBuffer&) = delete;

  virtual void SetMemorySource(uint8_t* memory, uint32_t size);
  virtual void SetFileSource(CString name);
  // writeMode 0 reads the image (program, verify), 1 writes it (read-back). An earlier open that was
  // not released is released first. 0 when the file cannot be opened or a buffer cannot be taken.
  virtual uint32_t Open(uint32_t writeMode, uint32_t buildReversed);
  // A memory image opened for writing copies the bytes written into the caller's memory first.
  virtual void Release();
  virtual uint32_t GetSize(uint32_t* size);
  // Bytes copied, clipped at the end of the image.
  virtual uint32_t ReadAt(int32_t offset, uint8_t* out, uint32_t length);
  virtual uint32_t Read(uint8_t* out, uint32_t length, uint32_t fromReversed);
  virtual uint32_t Write(const uint8_t* data, uint32_t length);
  virtual void Rewind();
  virtual uint32_t GetBuffer(uint8_t** buffer);

 private:
  void ReverseWords();

  CString m_name;
  CFile* m_file = nullptr;
  uint32_t m_writeMode = 0;
  uint32_t m_size = 0;
  uint8_t* m_buffer = nullptr;
  uint8_t* m_reversed = nullptr;
  uint32_t m_fileSource = 1;
  uint8_t* m_memory = nullptr;
  uint32_t m_position = 0;
  // End of the bytes written into a memory image since Open.
  uint32_t m_written = 0;
};

}  // namespace iosdk
