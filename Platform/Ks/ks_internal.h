// Hooks between the parts of the KS stand-in (class driver and harness).
#pragma once

#include <cstdint>

#include "Platform/Ks/ks.h"

namespace ksinternal {
// The class driver's handler of every major function.
NTSTATUS dispatch(PDEVICE_OBJECT device, PIRP irp);
uint64_t requests(UCHAR major);
const KSDEVICE_DESCRIPTOR* descriptor(PDRIVER_OBJECT driver);
void forget_driver(PDRIVER_OBJECT driver);
// Makes the next `count` KsAddItemToObjectBag calls fail, after `skip` that succeed.
void fail_bag_additions(int count, int skip);
}  // namespace ksinternal
