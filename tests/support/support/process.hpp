#pragma once

#include <sys/types.h>

namespace testing_support
{

// True when `pid` runs with AddressSanitizer. Its resident memory then says
// little: freed memory waits in the sanitizer's quarantine by design, and its
// leak checker is what finds leaks.
bool runsUnderAddressSanitizer(pid_t pid);

} // namespace testing_support
