// plivexhost: runs the driver on the machine's clock (see host.h).
#include <string>
#include <vector>

#include "Platform/Kernel/kernel_sim.h"
#include "tools/plivexhost/host.h"

int main(int argc, char** argv) {
  kernelsim::set_clock_mode(kernelsim::ClockMode::Real);
  return plivexhost::host_main(std::vector<std::string>(argv + 1, argv + argc));
}
