// Hooks of the kernel stand-in for the other platform stand-ins (KS, simulated devices).
#pragma once

namespace kernelinternal {
// Makes `obj` reachable through ObReferenceObjectByHandle; `destroy` runs when the last reference goes.
void register_object(void* obj, void (*destroy)(void*));
bool is_system_thread();
}  // namespace kernelinternal
