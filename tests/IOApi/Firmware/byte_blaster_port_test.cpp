/*
 * Drives the static ByteBlasterPort against a simulated cable driver. A call on the port goes
 * through the installed ByteBlasterSeam to one of the fixture's static callbacks, which find the
 * fixture through the context pointer and pass the request to the driver or store the message
 * text. The tests then compare the driver's record, the messages and the port's own flags. The
 * port gives up its handle after a failed version check or transfer, so a test has to call attach
 * again before it goes on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOApi/Firmware/Jtag/ByteBlasterPort.h"
#include "Platform/Cable/altlpt_sim.h"
#include "tests/support/kernel_fixture.h"

using iosdk::ByteBlasterPort;
using iosdk::ByteBlasterSeam;

// Routes the port's requests to the cable driver stand-in and captures its messages.
class CablePortTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    attach(driver.handle());
  }
  void TearDown() override {
    // The seam carries this fixture as its context, so it has to be removed before the fixture is
    // destroyed; a later port call would otherwise reach a dead object.
    ByteBlasterPort::SetSeam(nullptr);
    KernelTest::TearDown();
  }
  void attach(HANDLE device) {
    // The callbacks are static and have no object of their own, so the fixture travels as the
    // context argument.
    seam = ByteBlasterSeam{this, device, &Request, &Close, &Print};
    ByteBlasterPort::SetSeam(&seam);
  }
  static iosdk::BOOL Request(void* context, HANDLE device, DWORD code, void* input, DWORD inputSize,
                             void* output, DWORD outputSize, DWORD* returned) {
    return static_cast<CablePortTest*>(context)->driver.device_io_control(device, code, input, inputSize, output,
                                                                            outputSize, returned);
  }
  static iosdk::BOOL Close(void* context, HANDLE device) {
    return static_cast<CablePortTest*>(context)->driver.close(device);
  }
  static void Print(void* context, const char* text) { static_cast<CablePortTest*>(context)->messages.push_back(text); }

  cablesim::AltLptDriver driver;
  ByteBlasterSeam seam{};
  std::vector<std::string> messages;
};

TEST_F(CablePortTest, OpenWithoutAHandleNamesTheDevice) {
  // An invalid handle stands for a device that could not be opened. The port must stop there,
  // before it sends the version request.
  attach(iosdk::INVALID_HANDLE_VALUE);
  EXPECT_EQ(ByteBlasterPort::OpenDevice(), 0u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "I/O error:  cannot open device \\\\.\\ALTLPT1\nCheck port number and device driver installation");
  EXPECT_TRUE(driver.requests().empty());
}

TEST_F(CablePortTest, DriverVersionChecks) {
  EXPECT_EQ(ByteBlasterPort::OpenDevice(), 1u);
  EXPECT_TRUE(messages.empty());

  // Version 3 arrives intact but differs from the expected 2, so the message quotes both numbers.
  // The wrong byte count further down gives a shorter message without numbers.
  driver.set_version(3);
  EXPECT_EQ(ByteBlasterPort::OpenDevice(), 0u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "I/O error:  device driver \\\\.\\ALTLPT1 is not compatible\n(Driver version is 3, expected version 2.\n");
  EXPECT_EQ(driver.closes(), 1);
  EXPECT_FALSE(ByteBlasterPort::HandleValid());  // the closed handle is not kept

  messages.clear();
  attach(driver.handle());
  driver.set_version(2);
  driver.wrong_count(cablesim::AltLptDriver::kGetVersion);
  EXPECT_EQ(ByteBlasterPort::OpenDevice(), 0u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "I/O error:  device driver \\\\.\\ALTLPT1 is not compatible.\n");

  messages.clear();
  attach(driver.handle());
  // Removes the wrong byte count set above, which leaves the failing request as the sole fault.
  // That failure returns 0 and drops the handle without a message.
  driver.clear_faults();
  driver.fail_requests(cablesim::AltLptDriver::kGetVersion);
  EXPECT_EQ(ByteBlasterPort::OpenDevice(), 0u);
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(ByteBlasterPort::HandleValid());
}

TEST_F(CablePortTest, WritesAndReads) {
  // Just the low 16 bits reach the driver: 0x51234 arrives as 0x1234.
  ByteBlasterPort::WritePort(0, 0x51234);
  ASSERT_EQ(driver.writes().size(), 1u);
  EXPECT_EQ(driver.writes()[0].code, cablesim::AltLptDriver::kWriteList);
  EXPECT_EQ(driver.writes()[0].port, 0x0A82u);
  EXPECT_EQ(driver.writes()[0].value, 0x1234u);
  EXPECT_EQ(ByteBlasterPort::PendingCount(), 0);

  ByteBlasterPort::Initialize();
  EXPECT_EQ(driver.port(2), 12u);
  driver.set_port(1, 0x1F7);
  // The register holds 0x1F7 and the port returns its low byte, 0xF7.
  EXPECT_EQ(ByteBlasterPort::ReadPort(1), 0xF7);
  ByteBlasterPort::Close();
  EXPECT_EQ(driver.port(2), 14u);
  EXPECT_EQ(driver.closes(), 1);
  EXPECT_FALSE(ByteBlasterPort::HandleValid());
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(ByteBlasterPort::ExitRequested());
}

TEST_F(CablePortTest, FailedTransfersReportCloseAndRecordTheExitRequest) {
  // The port number also picks the transfer: -1 means a read, 0 a write that goes out as a list,
  // and 2 a write sent as a single request.
  struct Case {
    const char* what;
    DWORD code;
    bool wrongCount;
    int port;
  } cases[] = {
      {"write fails", cablesim::AltLptDriver::kWritePort, false, 2},
      {"write returns bytes", cablesim::AltLptDriver::kWritePort, true, 2},
      {"list fails", cablesim::AltLptDriver::kWriteList, false, 0},
      {"list short", cablesim::AltLptDriver::kWriteList, true, 0},
      {"read fails", cablesim::AltLptDriver::kReadPort, false, -1},
      {"read count", cablesim::AltLptDriver::kReadPort, true, -1},
  };
  for (const Case& c : cases) {
    driver.clear_faults();
    messages.clear();
    // The previous case ended with the handle closed, so each case needs a fresh seam.
    attach(driver.handle());
    // The driver's close count runs on across the cases, so each one is measured against its own
    // start.
    int closes = driver.closes();
    if (c.wrongCount) driver.wrong_count(c.code);
    else driver.fail_requests(c.code);
    if (c.port < 0) EXPECT_EQ(ByteBlasterPort::ReadPort(1), c.wrongCount ? 0 : 0) << c.what;
    else ByteBlasterPort::WritePort(static_cast<uint32_t>(c.port), 3);
    ASSERT_EQ(messages.size(), 1u) << c.what;
    EXPECT_EQ(messages[0], "I/O error:  Cannot access ByteBlaster hardware\n") << c.what;
    EXPECT_EQ(driver.closes(), closes + 1) << c.what;
    EXPECT_FALSE(ByteBlasterPort::HandleValid()) << c.what;
    EXPECT_TRUE(ByteBlasterPort::ExitRequested()) << c.what;
    EXPECT_EQ(ByteBlasterPort::ExitCode(), 1) << c.what;
    EXPECT_EQ(ByteBlasterPort::PendingCount(), 0) << c.what;
  }
}

TEST_F(CablePortTest, SubstitutesInsideTheDriverOpenNothingAndWriteTheControlRegister) {
  // With no seam the port uses its built-in substitutes. Initialize and Close get by without an
  // exit request, because neither depends on data coming back.
  ByteBlasterPort::SetSeam(nullptr);
  ByteBlasterPort::Initialize();
  ByteBlasterPort::Close();
  EXPECT_FALSE(ByteBlasterPort::HandleValid());
  EXPECT_FALSE(ByteBlasterPort::ExitRequested());
  // Requests that expect data see no bytes from the substitute and take their failure path.
  EXPECT_EQ(ByteBlasterPort::ReadPort(0), 0);
  EXPECT_TRUE(ByteBlasterPort::ExitRequested());
}
