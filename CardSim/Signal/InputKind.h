// The kinds of a board's video inputs and the names the host program and tests give them.
#pragma once

#include <cstdint>
#include <cstring>

namespace cardsim {

enum class InputKind : uint8_t { Hdmi, Vga, Component, Composite, SVideo, Sdi };

inline const char* InputKindName(InputKind kind) {
  switch (kind) {
    case InputKind::Hdmi: return "hdmi";
    case InputKind::Vga: return "vga";
    case InputKind::Component: return "component";
    case InputKind::Composite: return "cvbs";
    case InputKind::SVideo: return "yc";
    case InputKind::Sdi: return "sdi";
  }
  return "";
}

// The kind named `name`; false for another name.
inline bool InputKindNamed(const char* name, InputKind* kind) {
  for (InputKind k : {InputKind::Hdmi, InputKind::Vga, InputKind::Component, InputKind::Composite, InputKind::SVideo,
                      InputKind::Sdi})
    if (std::strcmp(name, InputKindName(k)) == 0) {
      *kind = k;
      return true;
    }
  return false;
}

}  // namespace cardsim
