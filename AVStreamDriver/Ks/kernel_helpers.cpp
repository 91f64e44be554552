#include "AVStreamDriver/Ks/kernel_helpers.h"

bool checked_multiply(uint32_t a, uint32_t b, uint32_t& out) {
  out = a * b;
  return a == 0 || out / a == b;
}
