// The image synthesizer a capture pin creates at acquire time: a small holder of the frame
// geometry, the frame buffer and the pin's bit count, which the frame pump sets and reads.
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"

class CImageSynthesizer : public PoolObject {
 public:
  enum Kind : uint32_t { kRgb = 0, kYuv = 1 };

  CImageSynthesizer(Kind kind, bool flip) : m_kind(kind), m_flip(flip) {}

  void SetImageSize(uint32_t width, uint32_t height) {
    m_width = width;
    m_height = height;
  }
  void SetBuffer(uint8_t* buffer) { m_buffer = buffer; }
  void SetBitCount(uint32_t bits) { m_bit_count = bits; }

  Kind kind() const { return m_kind; }
  bool flip() const { return m_flip; }
  uint32_t width() const { return m_width; }
  uint32_t height() const { return m_height; }
  uint8_t* buffer() const { return m_buffer; }
  uint32_t bit_count() const { return m_bit_count; }

 private:
  Kind m_kind;
  bool m_flip;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint8_t* m_buffer = nullptr;
  uint32_t m_bit_count = 0;
};
