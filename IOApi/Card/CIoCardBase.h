// Base of the A7-FPGA and Xilinx I/O card classes: the card's channel descriptor table and its copy
// of the capability description, with the operations that fill both from channel ranges.
#pragma once

#include <cstdint>

#include "IOApi/Card/BaseCard.h"
#include "IOApi/Core/CardDescription.h"

namespace iosdk {

class CIoCardBase : public BaseCard {
 public:
  explicit CIoCardBase(uint32_t cardNumber);
  ~CIoCardBase() override;

  // Capture pairs (audio record 2n, video record 2n + 1) for channel numbers first .. last - 1.
  void FillChannelPairs(AioCardDescription* description, uint32_t first, uint32_t last);
  // Playback pairs for channel numbers first .. first + count - 1 (description copy only).
  void FillChannelPairsEx(AioCardDescription* description, uint32_t first, uint32_t count);
  // Output records 2n + 1 for channel numbers first .. first + count - 1 (description copy only).
  void FillOutputChannels(AioCardDescription* description, uint32_t first, uint32_t count);
  // Copies descriptor-table entry `index` out; 0 when index is 40 or more.
  uint32_t GetChannelDescriptor(uint32_t index, ChannelDescriptor* output);
  // Takes the channel count, reserved word, card number and the six source lists.
  void SetCardDescription(const AioCardDescription* description);
  using BaseCard::GetCardDescription;
  // Stores `value` into both card-type words of the copy, then copies it out.
  uint32_t GetCardDescription(uint32_t value, AioCardDescription* output);

  ChannelDescriptor m_ChannelTable[kAioChannelRecords];
  AioCardDescription m_Description;

 private:
  void StoreRecord(AioCardDescription* description, uint32_t id, const ChannelRecord& record,
                   bool toTable);
};

}  // namespace iosdk
