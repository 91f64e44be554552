/*
 * Makes the card class for type 0x5050 and registers it during static initialisation. The class is
 * the family's standard one plus a table of CG hooks, which pass calls to the card's command
 * facade or playback engine. With either part absent its hooks return 0, except the queue test,
 * which reports a full queue so that no frame is offered.
 */
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgCard.h"

#include "IOApi/Card/CgCommandHooks.h"

namespace iosdk {

namespace {

// The unchecked cast holds because the hooks are attached just to the class made for this card.
CCgCardCommands* Commands(BaseCard* card) { return static_cast<CPx5000CgCard*>(card)->m_pCommands; }
CCgPlaybackMainFunc* Engine(BaseCard* card) { return static_cast<CPx5000CgCard*>(card)->m_pMainFunc; }

// The SDK facade's CG operations: the command facade's mode forwarders, the engine's frame queue.
const CgCommandHooks kCgHooks = {
    [](BaseCard* card, uint32_t mode) -> uint32_t { return Commands(card) ? Commands(card)->SetCgModeA(mode) : 0; },
    [](BaseCard* card, uint32_t* mode) -> uint32_t { return Commands(card) ? Commands(card)->GetCgModeA(mode) : 0; },
    [](BaseCard* card, uint32_t* mode) -> uint32_t { return Commands(card) ? Commands(card)->GetCgModeB(mode) : 0; },
    [](BaseCard* card, uint32_t mode) -> uint32_t { return Commands(card) ? Commands(card)->SetCgModeB(mode) : 0; },
    [](BaseCard* card, const void* frame, uint32_t size, uint32_t channel) -> uint32_t {
      return Engine(card) ? Engine(card)->QueueFrame(static_cast<const uint8_t*>(frame), size, channel) : 0;
    },
    [](BaseCard* card, uint32_t channel) -> uint32_t { return Engine(card) ? Engine(card)->IsQueueFull(channel) : 1; },
};

CardClass MakeClass() {
  CardClass c = MakePlxCardClass<CPx5000CgCard>();
  c.CgCommands = &kCgHooks;
  return c;
}

// Must stay above the registration, which takes its address; objects in one source file are
// initialised in order.
const CardClass kClass = MakeClass();
const CardClassRegistration g_registration(0x5050, &kClass);

}  // namespace

}  // namespace iosdk
