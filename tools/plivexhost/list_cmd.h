// plivexhost list: starts one card and prints every filter factory of it, each filter's pins and
// each pin's data ranges (format, frame size, frame interval range, bit rate), the way
// `v4l2-ctl --list-formats-ext` lists a video device.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Ks/ks.h"

namespace plivexhost {

extern const char kListSummary[];

// Adds one device to `driver`, starts it, prints its filters to `out` and removes it again.
// 0 on success, 2 for an unknown option, 1 when the device or a filter cannot be opened.
int run_list(PDRIVER_OBJECT driver, const std::vector<std::string>& args, FILE* out = stdout);

}  // namespace plivexhost
