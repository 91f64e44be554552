// One process holds the driver and the plug-in's stand-ins: the driver's Sleep and Win32's
// Sleep keep their own behaviour on the one kernel clock.
#include <cstdint>

#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Win32/win32.h"
#include "tests/support/kernel_fixture.h"

void driver_sleep(uint32_t ms);

namespace {

using SleepTest = KernelTest;

TEST_F(SleepTest, DriverAndWin32SleepStayApart) {
  int64_t t0 = kernelsim::now();
  driver_sleep(1);  // the driver's busy stall of 18 x 50 us
  EXPECT_EQ(kernelsim::now() - t0, 9000);
  t0 = kernelsim::now();
  Sleep(1);
  EXPECT_EQ(kernelsim::now() - t0, 10000);
  t0 = kernelsim::now();
  Sleep(2000);
  EXPECT_EQ(kernelsim::now() - t0, 2000LL * 10000);
  t0 = kernelsim::now();
  Sleep(0);
  EXPECT_EQ(kernelsim::now(), t0);
}

}  // namespace
