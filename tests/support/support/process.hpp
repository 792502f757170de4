#pragma once

// What tests and benchmarks read about a running process from /proc.

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace testing_support
{

// The number of open file descriptors of `pid`.
std::size_t openDescriptors(pid_t pid);

// A numeric field of /proc/<pid>/status, such as "VmRSS" (in KiB) or
// "Threads"; throws std::runtime_error when the status has no such field.
std::size_t statusField(pid_t pid, std::string_view name);

// The memory that `pid` alone maps, in KiB: Private_Clean + Private_Dirty of
// /proc/<pid>/smaps_rollup; throws std::runtime_error when they cannot be
// read.
std::size_t privateMemory(pid_t pid);

// True when `pid` runs with AddressSanitizer. Its resident memory then says
// little: freed memory waits in the sanitizer's quarantine by design, and its
// leak checker is what finds leaks.
bool runsUnderAddressSanitizer(pid_t pid);

} // namespace testing_support
