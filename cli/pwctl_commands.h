// pwctl's commands over the library's C interface: open the line, run one
// command, write its records and say what failed. The exit status is 0 on
// success, 1 when the device or the line failed (the library's error text
// on `err`), 2 on a usage error found only now (a journal the decoder does
// not know).
//
// `stop` may be set from a signal handler or another thread: a read with
// --every ends after its current reading, whole; a scan within one
// exchange. Any thread (one command at a time: the port table and the
// exchange log are process-wide).
#pragma once

#include <atomic>
#include <cstdio>

#include "pwctl_options.h"

namespace pwctl {

int runCommand(const Invocation &invocation, std::FILE *out, std::FILE *err, const std::atomic<bool> &stop);

// The next instant of a paced read: `start` + k × `every` for the first k
// whose instant lies after the last one and is not yet past (readings
// that could not keep up are skipped, never bunched), in ns of the wall clock.
int64_t nextPacedInstant(int64_t start, int64_t everyNs, int64_t previous, int64_t now);

}  // namespace pwctl
