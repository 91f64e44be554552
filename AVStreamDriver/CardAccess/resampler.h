// Linear-interpolation sample-rate converter for interleaved 16-bit PCM. The output rate may
// carry a fraction: whole extra frames are added to the seconds in which the fractions add up
// to one. A new output rate takes effect when the current second of output is complete.
#pragma once

#include <cstdint>

class resampler {
 public:
  resampler(uint32_t bits, uint32_t channels);

  void init();
  void set_rate(double in, double out);
  // Converts n_in frames; answers the frames written. At most max_out frames are written.
  uint32_t process(const int16_t* in, int16_t* out, uint32_t n_in, uint32_t max_out = UINT32_MAX);

  double input_rate() const { return m_rate_in; }
  double output_rate() const { return m_rate_out; }
  uint64_t total_in() const { return m_total_in; }
  uint64_t total_out() const { return m_total_out; }
  uint32_t seconds() const { return m_seconds; }

 private:
  static constexpr uint32_t kMaxChannels = 8;

  uint32_t m_bits;
  uint32_t m_channels;
  double m_rate_in;
  double m_rate_out;
  double m_pending_rate;
  double m_pending_fraction;
  double m_fraction;
  uint32_t m_pos_in;
  uint32_t m_pos_out;
  uint32_t m_extra;
  double m_carry;
  double m_seconds_carry;
  int16_t m_last[kMaxChannels];
  uint64_t m_total_in;
  uint64_t m_total_out;
  uint32_t m_seconds;
};
