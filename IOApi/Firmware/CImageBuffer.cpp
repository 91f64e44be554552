/*
 * Holds one image between Open and Release. A source is chosen first, memory or file, and Open
 * then loads it into a pool buffer for reading or prepares it for writing. Read and Write share
 * one position that Rewind sets back to 0, while ReadAt takes its own offset and leaves that
 * position alone. Writes to a memory image gather in the buffer until Release copies them out;
 * writes to a file go straight to it.
 */
#include "IOApi/Firmware/CImageBuffer.h"

#include <cstring>

namespace iosdk {

CImageBuffer::CImageBuffer() {}

// Frees what an owner left open; the caller's memory may be gone by now, so nothing is copied back.
CImageBuffer::~CImageBuffer() {
  // Without a memory pointer the copy test in Release fails, so Release only closes the file and
  // frees the buffers.
  m_memory = nullptr;
  Release();
}

void CImageBuffer::SetMemorySource(uint8_t* memory, uint32_t size) {
  // A read-back still open reaches the memory it was opened for, not the new one.
  if (m_writeMode == 1) Release();
  m_fileSource = 0;
  m_memory = memory;
  m_size = size;
}

void CImageBuffer::SetFileSource(CString name) {
  if (m_writeMode == 1) Release();
  m_fileSource = 1;
  m_name = name;
}

uint32_t CImageBuffer::Open(uint32_t writeMode, uint32_t buildReversed) {
  Release();
  m_writeMode = writeMode;
  m_position = 0;
  if (m_fileSource) {
    m_file = new CFile();
    if (!m_file) return 0;
    // A file opened for writing gets no buffers, so ReadAt and Read return 0 on it until the next
    // Open.
    if (writeMode == 1) return m_file->Open(m_name, CFile::modeCreate | CFile::modeReadWrite) ? 1 : 0;
    if (!m_file->Open(m_name, CFile::shareDenyNone)) {
      m_size = 0;
      return 0;
    }
    uint64_t length = m_file->GetLength();
    // A length that does not fit 32 bits counts as 0: no buffers are taken, yet Open still returns
    // 1.
    m_size = length > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(length);
  }
  if (m_size) {
    m_buffer = static_cast<uint8_t*>(sdk_pool_alloc(m_size));
    m_reversed = static_cast<uint8_t*>(sdk_pool_alloc(m_size));
    if (!m_buffer || !m_reversed) {
      Release();
      return 0;
    }
    if (m_fileSource) {
      // A short read leaves the rest zero rather than undefined.
      uint32_t got = m_file->Read(m_buffer, m_size);
      if (got < m_size) memset(m_buffer + got, 0, m_size - got);
    } else if (writeMode == 0) {
      if (m_memory) memcpy(m_buffer, m_memory, m_size);
      else memset(m_buffer, 0, m_size);
    }
    if (buildReversed == 1) ReverseWords();
  }
  return 1;
}

void CImageBuffer::Release() {
  // A read-back into a memory image reaches the caller's memory here.
  if (m_writeMode == 1 && !m_fileSource && m_memory && m_buffer && m_written) memcpy(m_memory, m_buffer, m_written);
  m_written = 0;
  if (m_file) {
    m_file->Close();
    delete m_file;
    m_file = nullptr;
  }
  pool_free(m_buffer);
  pool_free(m_reversed);
  m_buffer = nullptr;
  m_reversed = nullptr;
}

uint32_t CImageBuffer::GetSize(uint32_t* size) {
  *size = m_size;
  return 1;
}

uint32_t CImageBuffer::ReadAt(int32_t offset, uint8_t* out, uint32_t length) {
  if (offset < 0 || !m_buffer) return 0;
  uint32_t at = static_cast<uint32_t>(offset);
  if (at >= m_size) return 0;
  // Subtracting from the size cannot wrap, since at is below it; at + length could. With 100
  // bytes, offset 90 and length 32, 10 bytes are copied.
  uint32_t n = length < m_size - at ? length : m_size - at;
  memcpy(out, m_buffer + at, n);
  return n;
}

uint32_t CImageBuffer::Read(uint8_t* out, uint32_t length, uint32_t fromReversed) {
  const uint8_t* source = fromReversed == 1 ? m_reversed : m_buffer;
  if (!source || m_position >= m_size) return 0;
  uint32_t n = length < m_size - m_position ? length : m_size - m_position;
  memcpy(out, source + m_position, n);
  m_position += n;
  return n;
}

uint32_t CImageBuffer::Write(const uint8_t* data, uint32_t length) {
  if (!m_writeMode) return 0;
  if (!m_fileSource) {
    // Unlike a read, a write that does not fit is refused whole. The sum needs 64 bits: position
    // 16 plus length 0xFFFFFFF8 would wrap to 8 in 32 bits and pass.
    if (!m_buffer || static_cast<uint64_t>(m_position) + length > m_size) return 0;
    memcpy(m_buffer + m_position, data, length);
    m_position += length;
    // Keeps the furthest end, not the latest one: after 100 bytes, a Rewind and 20 more, Release
    // must still copy 100.
    if (m_position > m_written) m_written = m_position;
    return 1;
  }
  if (!m_file) return 0;
  m_file->Write(data, length);
  return 1;
}

void CImageBuffer::Rewind() {
  if (m_writeMode == 1 && m_fileSource && m_file) m_file->Flush();
  m_position = 0;
}

uint32_t CImageBuffer::GetBuffer(uint8_t** buffer) {
  *buffer = m_buffer;
  return 1;
}

void CImageBuffer::ReverseWords() {
  uint32_t n = m_size / 4;
  // Words swap places but the bytes inside each keep their order: 12 bytes holding words A B C
  // become C B A.
  for (uint32_t i = 0; i < n; i++) memcpy(m_reversed + 4 * i, m_buffer + 4 * (n - 1 - i), 4);
}

}  // namespace iosdk
