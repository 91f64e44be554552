// The card descriptions of the Xilinx I/O card models: the fixed channel entries and source lists
// each model writes into the facade's 668-byte CardDescription. A fill writes only its own fields,
// byte by byte at their offsets, and leaves every other byte as it was; it reads no hardware. The
// channel records follow the common record layout: an audio and a video record per channel, their
// direction word (+16) the side the facade hands the board support (0 input, 1 output).
#pragma once

#include <cstdint>

#include "IOApi/Core/CardDescription.h"

namespace iosdk {

// FPGA version from which the Px6100 and Px6600 cards report every mode of their first output.
inline constexpr uint32_t kXilinxExtendedModesVersion = 0x60101;

// The extended-modes flag of an FPGA version: 1 from kXilinxExtendedModesVersion.
constexpr uint32_t XilinxExtendedModes(uint32_t fpgaVersion) {
  return fpgaVersion >= kXilinxExtendedModesVersion ? 1u : 0u;
}

// Fills `record` for the model of `modelType` (0x6000 ... 0x6650; 0x6110 as 0x6100) with `cardType`
// at +4. `extendedModes` gives the mode count of the E38 list (38, else 18); the other models ignore
// it. Nothing for a null record or a type without a description; 1 always.
uint32_t FillXilinxCardDescription(uint32_t modelType, uint32_t cardType, uint32_t extendedModes,
                                   CardDescription* record);

}  // namespace iosdk
