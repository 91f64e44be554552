// Frame sizes of the SDK's video modes, their interlacing and size classes.
#pragma once

#include <cstdint>

// SDK video modes with a meaning of their own: the input's detected mode, and no mode.
constexpr uint32_t kModeDetected = 120;
constexpr uint32_t kModeNone = 121;

// Width and height of a mode the driver's table lists; false for another (and 120 or above).
bool table_frame_size(uint32_t mode, uint32_t* width, uint32_t* height);
bool is_interlaced_mode(uint32_t mode);
// Equal modes, or both in 10-16, 30-44 or 45-46.
bool same_mode_class(uint32_t a, uint32_t b);
// Card audio block to little-endian stereo: 16-byte card frames (left in bytes 0-1, right in 4-5,
// big-endian) to 4-byte frames; false (nothing written) for a null pointer or a length that is not
// a multiple of 4.
bool unpack_card_audio(uint8_t* destination, const uint8_t* source, uint32_t length);
// Little-endian stereo to the card's audio layout, the reverse of unpack_card_audio: 4-byte frames
// into 16-byte card frames (left in bytes 0-1, right in 4-5, big-endian), the frames' other bytes
// left as they are; false (nothing written) for a null pointer or a length not a multiple of 4.
bool pack_card_audio(uint8_t* destination, const uint8_t* source, uint32_t length);
