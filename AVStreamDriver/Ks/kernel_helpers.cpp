#include "AVStreamDriver/Ks/kernel_helpers.h"

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "Runtime/pool_tags.h"

bool card_let_go(const CTolvaneAPI* tolvane) { return tolvane && tolvane->is_card_gone(); }

bool checked_multiply(uint32_t a, uint32_t b, uint32_t& out) {
  out = a * b;
  return a == 0 || out / a == b;
}

NTSTATUS set_exact_framing(PKSPIN pin, ULONG image_size) {
  NTSTATUS status = _KsEdit(pin->Bag, (PVOID*)&pin->Descriptor, sizeof(KSPIN_DESCRIPTOR_EX),
                            sizeof(KSPIN_DESCRIPTOR_EX), kTagVideoFormat);
  if (!NT_SUCCESS(status)) return status;
  auto* descriptor = const_cast<KSPIN_DESCRIPTOR_EX*>(pin->Descriptor);
  status = _KsEdit(pin->Bag, (PVOID*)&descriptor->AllocatorFraming, sizeof(KSALLOCATOR_FRAMING_EX),
                   sizeof(KSALLOCATOR_FRAMING_EX), kTagVideoFormat);
  if (!NT_SUCCESS(status)) return status;
  KS_FRAMING_ITEM& item = const_cast<KSALLOCATOR_FRAMING_EX*>(descriptor->AllocatorFraming)->FramingItem[0];
  item.Frames = 2;
  item.PhysicalRange.MinFrameSize = item.PhysicalRange.MaxFrameSize = image_size;
  item.FramingRange.Range.MinFrameSize = item.FramingRange.Range.MaxFrameSize = image_size;
  item.PhysicalRange.Stepping = 0;
  item.FramingRange.Range.Stepping = 0;
  return STATUS_SUCCESS;
}
