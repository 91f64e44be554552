#include "AVStreamDriver/CardAccess/resampler.h"

#include <cmath>
#include <cstring>

resampler::resampler(uint32_t bits, uint32_t channels)
    : m_bits(bits), m_channels(channels < 1 ? 1 : (channels > kMaxChannels ? kMaxChannels : channels)) {
  init();
}

void resampler::init() {
  m_rate_in = m_rate_out = 48000.0;
  m_pending_rate = 0;
  m_pending_fraction = 0;
  m_fraction = 0;
  m_pos_in = m_pos_out = 0;
  m_extra = 0;
  m_carry = 0;
  m_seconds_carry = 0;
  std::memset(m_last, 0, sizeof m_last);
  m_total_in = m_total_out = 0;
  m_seconds = 0;
}

void resampler::set_rate(double in, double out) {
  if (m_rate_in == in && m_rate_out == out) return;
  m_rate_in = std::trunc(in);
  m_pending_rate = std::trunc(out);
  m_pending_fraction = out - std::trunc(out);
  m_total_in = m_total_out = 0;
}

uint32_t resampler::process(const int16_t* in, int16_t* out, uint32_t n_in, uint32_t max_out) {
  if (n_in == 0 || m_rate_in < 1.0) return 0;
  const uint32_t ch = m_channels;
  const double r_out = m_rate_out + m_extra;
  const double v = n_in * r_out / m_rate_in;
  uint32_t n_out = (uint32_t)v;
  m_carry += v - n_out;
  if (m_carry >= 1.0) {
    n_out++;
    m_carry -= 1.0;
  } else if (m_carry > 0.6 && m_pos_in + n_in == m_rate_in && r_out > m_pos_out + n_out) {
    n_out++;
    m_carry = 0;
  }
  if (n_out > max_out) n_out = max_out;

  for (uint32_t j = m_pos_out; j < m_pos_out + n_out; j++) {
    const double x = j * m_rate_in / r_out;
    const double whole = std::floor(x);
    const int64_t k = (int64_t)whole - (int64_t)m_pos_in;
    const double f = x - whole;
    int16_t* o = out + (size_t)(j - m_pos_out) * ch;
    for (uint32_t c = 0; c < ch; c++) {
      if (k < 0) {
        o[c] = m_last[c];
      } else if (k >= (int64_t)n_in - 1) {
        // The neighbour lies in the next block: hold the block's last sample rather than read past it.
        o[c] = in[(size_t)(n_in - 1) * ch + c];
      } else if (f == 0) {
        o[c] = in[(size_t)k * ch + c];
      } else {
        o[c] = (int16_t)(in[(size_t)k * ch + c] * (1 - f) + in[(size_t)(k + 1) * ch + c] * f);
      }
    }
  }
  for (uint32_t c = 0; c < ch; c++) m_last[c] = in[(size_t)(n_in - 1) * ch + c];

  m_pos_out += n_out;
  m_pos_in += n_in;
  bool second = false;
  if (m_pos_out >= r_out) {
    second = true;
    m_pos_out %= (uint32_t)r_out;
    m_pos_in %= (uint32_t)m_rate_in;
  }
  if (second) {
    m_seconds++;
    m_seconds_carry += m_fraction;
    if (m_seconds_carry >= 1.0) {
      m_extra = (uint32_t)m_seconds_carry;
      m_seconds_carry -= m_extra;
    } else {
      m_extra = 0;
    }
    if (m_pending_rate != 0) {
      m_rate_out = m_pending_rate;
      m_fraction = m_pending_fraction;
      m_pending_rate = 0;
    }
  }
  m_total_in += n_in;
  m_total_out += n_out;
  return n_out;
}
