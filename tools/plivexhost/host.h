// The host program: loads the driver (libplivexcap.so) into the stand-in kernel, calls its entry
// point and runs one command against it, playing Plug and Play and a capture application.
//
//   plivexhost [--driver PATH] [--trace] [command [arguments]]
//
// The command line is read whole before the driver is loaded. The driver's debug lines go to
// plivexhost.trace in the command's output folder, or to stderr with --trace; stdout holds the
// program's own lines.
#pragma once

#include <string>
#include <vector>

#include "Platform/Kernel/ntddk.h"

namespace plivexhost {

typedef NTSTATUS (*DriverEntryFn)(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

// The file name of the driver's trace, in the command's output folder.
extern const char kTraceFile[];

// Runs the program with `args` (without the program name) and returns its exit code: 0 done,
// 1 failed, 2 bad command line, 3 the driver left pool blocks or threads behind, 130 (SIGINT) or
// 143 (SIGTERM) a signal stopped capture or play, whose files are finished. With `entry`
// the driver is the one linked in (tests) and --driver is not loaded.
int host_main(const std::vector<std::string>& args, DriverEntryFn entry = nullptr);

}  // namespace plivexhost
