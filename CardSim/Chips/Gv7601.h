// GV7601 SDI receiver model on the A7 FPGA's chip SPI engine: the GS2971's standard registers
// (0x06 bits 8-13 the standard code, 0x22 bit 13 the 1000/1001 rates, bit 11 interlace) from the
// source it reads; every other register reads back what was written.
#pragma once

#include "CardSim/Chips/Gs2971.h"

namespace cardsim {

class Gv7601 : public Gs2971 {};

}  // namespace cardsim
