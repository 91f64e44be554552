// Hooks of the kernel stand-in for the other platform stand-ins (KS, simulated devices).
#pragma once

#include <string>

#include "Platform/Kernel/ntddk.h"

namespace kernelinternal {
// Makes `obj` reachable through ObReferenceObjectByHandle; `destroy` runs when the last reference goes.
void register_object(void* obj, void (*destroy)(void*));
bool is_system_thread();
// Records one violation of the stand-in's rules (visible through kernelsim::irql_violations).
void add_violation(const char* what);
// IRQL of the calling thread, for stand-ins that run routines at device level.
KIRQL swap_irql(KIRQL irql);
// Security descriptor a device was created with (empty when none).
std::u16string device_sddl(PDEVICE_OBJECT device);
bool device_exists(PDEVICE_OBJECT device);
// Runs at every kernelsim::reset.
void add_reset_hook(void (*hook)());
}  // namespace kernelinternal
