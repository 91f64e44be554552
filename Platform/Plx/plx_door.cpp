#include <atomic>

#include "Platform/Plx/plx_sim.h"

namespace plxsim {

namespace {
std::atomic<BridgeDriver*> g_driver{nullptr};
}

void install(BridgeDriver* driver) { g_driver.store(driver); }
BridgeDriver* installed() { return g_driver.load(); }

PLX_STATUS send(Request& request) {
  BridgeDriver* driver = g_driver.load();
  return driver ? driver->Handle(request) : kPlxSuccess;
}

}  // namespace plxsim
