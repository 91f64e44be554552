// Statuses of the driver as the proxy reports them to the application.
#include <gtest/gtest.h>

#include "Platform/KsProxy/ks_proxy.h"

namespace {

TEST(KsProxyTest, StatusesMapAsOnThePlatform) {
  struct Case {
    NTSTATUS status;
    uint32_t hr;
  } cases[] = {
      {STATUS_SUCCESS, 0},
      {(NTSTATUS)0x102, 0},  // a success status other than 0
      {STATUS_BUFFER_TOO_SMALL, 0x8007007A},
      {STATUS_INVALID_PARAMETER, 0x80070057},
      {STATUS_NOT_FOUND, 0x80070490},
      {(NTSTATUS)0xC0000061, 0x80070522},  // privilege not held
      {STATUS_BUFFER_OVERFLOW, 0x800700EA},
      {(NTSTATUS)0xC0000999, 0xD0000999},  // no Win32 code
  };
  for (const Case& c : cases) EXPECT_EQ((uint32_t)ksproxy::hresult_from_status(c.status), c.hr) << std::hex << c.status;
}

}  // namespace
