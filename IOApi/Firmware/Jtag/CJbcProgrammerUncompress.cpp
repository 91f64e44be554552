// Uncompression of Boolean array data: an LZ77 variant of literal triples and back-references
// packed into a bit stream read least significant bit first.
#include <cstring>

#include "IOApi/Firmware/Jtag/CJbcProgrammer.h"

namespace iosdk {

// Width of the low 16 bits of n without leading zeros: 5 gives 3, 8191 gives 13, 8192 gives 14.
uint32_t CJbcProgrammer::BitsRequired(uint32_t n) {
  uint32_t value = n & 0xFFFF;
  if (value == 0) return 1;
  uint32_t bits = 16;
  while (!(value & 0x8000)) {
    value <<= 1;
    bits--;
  }
  return bits;
}

uint32_t CJbcProgrammer::ReadPackedBits(const uint8_t* in, uint32_t bits) {
  uint32_t result = 0;
  uint32_t shift = 0;
  while (bits > 0) {
    if (m_byteIndex >= m_inLength) {
      m_inputEnded = true;
      return 0;
    }
    // m_bitsLeft counts the unread high bits of the current byte. With 3 left, a read of 5 takes
    // them as bits 0 to 2 and the next byte's low two as bits 3 and 4.
    result |= static_cast<uint32_t>(in[m_byteIndex] >> (8 - m_bitsLeft)) << shift;
    if (bits <= m_bitsLeft) {
      result &= (1u << (bits + shift)) - 1;
      m_bitsLeft -= bits;
      break;
    }
    m_byteIndex++;
    shift += m_bitsLeft;
    bits -= m_bitsLeft;
    m_bitsLeft = 8;
  }
  return result;
}

uint32_t CJbcProgrammer::UncompressJbc(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                                       int32_t version) {
  m_inLength = in ? inLength : 0;
  m_byteIndex = 0;
  m_bitsLeft = 8;
  m_inputEnded = false;
  if (outLength) memset(out, 0, outLength);
  uint32_t length = 0;
  for (uint32_t k = 0; k < 4; k++) length |= ReadPackedBits(in, 8) << (8 * k);
  // A result of 0 stands for failure as well as for empty data.
  if (m_inputEnded || length > outLength) return 0;
  const uint32_t window = version ? 8191 : 8192;
  uint32_t i = 0;
  while (i < length) {
    uint32_t flag = ReadPackedBits(in, 1);
    if (m_inputEnded) return 0;
    if (flag == 0) {
      for (int k = 0; k < 3 && i < length; k++) {
        uint32_t byte = ReadPackedBits(in, 8);
        if (m_inputEnded) return 0;
        out[i++] = static_cast<uint8_t>(byte);
      }
    } else {
      // The width follows the output position, 3 bits at i = 5, and stops growing at window; a
      // different width would misalign every later read.
      uint32_t offset = ReadPackedBits(in, BitsRequired(i < window ? i : window));
      uint32_t count = ReadPackedBits(in, 8);
      // A reference before the first byte produced is refused.
      if (m_inputEnded || offset > i) return 0;
      // Copied bytewise because the ranges may overlap: after A B, offset 2 and count 5 append A B
      // A B A.
      for (uint32_t k = 0; k < count && i < length; k++, i++) out[i] = out[i - offset];
    }
  }
  return length;
}

}  // namespace iosdk
