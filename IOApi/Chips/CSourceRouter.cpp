/*
 * Packs channel and source into one number for the owner.
 */
#include "IOApi/Chips/CSourceRouter.h"

#include "IOApi/Bus/CFpgaBase.h"

namespace iosdk {

// Sources must stay below 16: channel 2 with source 3 gives 35, and so would channel 1 with source
// 19.
uint32_t CSourceRouter::SetSource(uint32_t source) { return m_pOwner->RouteOption55(m_Channel * 16 + source); }

}  // namespace iosdk
