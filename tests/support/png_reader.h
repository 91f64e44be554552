// Reads a PNG file back as 8-bit RGB through libpng's simplified API.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct PngImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Rows are packed without padding, so in a 10-wide image pixel (2, 1) starts at byte 36; x and y
  // must lie inside the picture.
  const uint8_t* at(uint32_t x, uint32_t y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

inline bool read_png(const std::string& p, PngImage* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, p.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out->width = image.width;
  out->height = image.height;
  out->rgb.resize(PNG_IMAGE_SIZE(image));
  // Row stride 0 asks libpng for packed rows, as at() expects; on failure out already has its new
  // size.
  return png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
}
