// Bounds-checked reads of a byte-code program: every byte of the program is read through this view,
// so no offset taken from the file reaches past its end. Offsets are 64-bit so that sums of file
// fields cannot wrap.
#pragma once

#include <cstdint>

#include "Runtime/byte_order.h"

namespace iosdk {

class JbcProgramView {
 public:
  JbcProgramView() {}
  JbcProgramView(const uint8_t* data, uint32_t size) : m_data(data), m_size(data ? size : 0) {}

  uint32_t size() const { return m_size; }
  bool contains(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }

  bool u8(uint64_t offset, uint8_t* value) const {
    if (!contains(offset, 1)) return false;
    *value = m_data[offset];
    return true;
  }
  bool u16(uint64_t offset, uint16_t* value) const {
    if (!contains(offset, 2)) return false;
    *value = static_cast<uint16_t>(m_data[offset] << 8 | m_data[offset + 1]);
    return true;
  }
  bool u32(uint64_t offset, uint32_t* value) const {
    if (!contains(offset, 4)) return false;
    *value = load_be32(m_data + offset);
    return true;
  }
  bool u32le(uint64_t offset, uint32_t* value) const {
    if (!contains(offset, 4)) return false;
    const uint8_t* p = m_data + offset;
    *value = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    return true;
  }
  // The bytes [offset, offset + length), or null when they do not all lie in the program.
  const uint8_t* bytes(uint64_t offset, uint64_t length) const {
    return contains(offset, length) && m_data ? m_data + offset : nullptr;
  }
  // A NUL-terminated string that ends inside the program, or null.
  const char* str(uint64_t offset) const {
    if (!m_data || offset >= m_size) return nullptr;
    for (uint64_t i = offset; i < m_size; i++)
      if (m_data[i] == 0) return reinterpret_cast<const char*>(m_data + offset);
    return nullptr;
  }

 private:
  const uint8_t* m_data = nullptr;
  uint32_t m_size = 0;
};

// The header fields of a program, all offsets from the start of the file.
struct JbcHeader {
  uint32_t version = 0;  // low bit of the first word
  uint32_t actionTable = 0;
  uint32_t procedureTable = 0;
  uint32_t stringTable = 0;
  uint32_t noteStrings = 0;
  uint32_t noteTable = 0;
  uint32_t symbolTable = 0;
  uint32_t dataSection = 0;
  uint32_t codeSection = 0;
  uint32_t debugSection = 0;
  uint32_t crcOffset = 0;
  uint32_t actionCount = 0;
  uint32_t procedureCount = 0;
  uint32_t noteCount = 0;
  uint32_t symbolCount = 0;
};

}  // namespace iosdk
