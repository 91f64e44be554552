#include <atomic>

#include "Platform/Plx/plx_sim.h"

namespace plxsim {

namespace {
std::atomic<BridgeDriver*> g_driver{nullptr};
thread_local const hwsim::PciFunction* t_dispatching = nullptr;
}

void install(BridgeDriver* driver) { g_driver.store(driver); }
BridgeDriver* installed() { return g_driver.load(); }

PLX_STATUS send(Request& request) {
  BridgeDriver* driver = g_driver.load();
  request.dispatching = t_dispatching;
  return driver ? driver->Handle(request) : kPlxSuccess;
}

DispatchScope::DispatchScope(const hwsim::PciFunction* function) : previous_(t_dispatching) {
  t_dispatching = function;
}
DispatchScope::~DispatchScope() { t_dispatching = previous_; }

}  // namespace plxsim
