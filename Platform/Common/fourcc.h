// Four-character codes (pool tags, FOURCCs) from their characters in memory order:
// PV_FOURCC("YUY2") == 0x32595559, the first character in the lowest byte.
#pragma once

#include <cstdint>

constexpr uint32_t PV_FOURCC(const char (&s)[5]) {
  return (uint32_t)(uint8_t)s[0] | (uint32_t)(uint8_t)s[1] << 8 | (uint32_t)(uint8_t)s[2] << 16 |
         (uint32_t)(uint8_t)s[3] << 24;
}
static_assert(PV_FOURCC("YUY2") == 0x32595559);
