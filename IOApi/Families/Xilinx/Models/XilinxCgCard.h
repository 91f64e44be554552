// The card objects of the two CG models: the Xilinx card template over the CG parts with the
// model's CG register map, board support and command facade, and the card class with the CG hooks
// through which the SDK facade reaches the overlay modes (the command facade's forwarders) and the
// CG frame write and playback-full query (the board support's).
#pragma once

#include <cstdint>

#include "IOApi/Card/CgCommandHooks.h"
#include "IOApi/Families/Xilinx/CXilinxCgFpga.h"
#include "IOApi/Families/Xilinx/CXilinxModelCard.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxCgCardCommands.h"

namespace iosdk {

template <uint32_t Type, class BoardSupportT, class CommandsT>
struct XilinxCgModelParts : XilinxCgParts<Type, BoardSupportT, CommandsT> {
  using Fpga = CXilinxCgFpgaOf<Type>;
};

template <class Card>
struct XilinxCgCardHooks {
  static CXilinxCgCardCommands* Commands(BaseCard* card) {
    return static_cast<CXilinxCgCardCommands*>(Card::Class().GetCardCommands(card));
  }
  static CXilinxCgBoardSupport* Board(BaseCard* card) {
    return static_cast<CXilinxCgBoardSupport*>(Card::Class().GetBoardSupport(card));
  }
  static constexpr CgCommandHooks kHooks = {
      [](BaseCard* card, uint32_t mode) -> uint32_t {
        CXilinxCgCardCommands* f = Commands(card);
        return f ? f->SetCgModeA(mode) : 0;
      },
      [](BaseCard* card, uint32_t* mode) -> uint32_t {
        CXilinxCgCardCommands* f = Commands(card);
        return f ? f->GetCgModeA(mode) : 0;
      },
      [](BaseCard* card, uint32_t* mode) -> uint32_t {
        CXilinxCgCardCommands* f = Commands(card);
        return f ? f->GetCgModeB(mode) : 0;
      },
      [](BaseCard* card, uint32_t mode) -> uint32_t {
        CXilinxCgCardCommands* f = Commands(card);
        return f ? f->SetCgModeB(mode) : 0;
      },
      [](BaseCard* card, const void* frame, uint32_t size, uint32_t channel) -> uint32_t {
        CXilinxCgBoardSupport* b = Board(card);
        return b ? b->WriteOneVideoFrame(frame, size, channel) : 0;
      },
      [](BaseCard* card, uint32_t channel) -> uint32_t {
        CXilinxCgBoardSupport* b = Board(card);
        return b ? b->IsPlaybackBufferFull(channel) : 0;
      },
  };
  // The template's card class with the CG hooks.
  static const CardClass& Class() {
    static const CardClass kClass = [] {
      CardClass c = Card::Class();
      c.CgCommands = &kHooks;
      return c;
    }();
    return kClass;
  }
};

}  // namespace iosdk
