// The completion code the host gets for each D-Bus error of the daemon.
#include "kcsbridge/host_forwarder.hpp"

#include <gtest/gtest.h>

namespace
{

struct ErrorCase
{
    const char* name;
    uint8_t code;
};

TEST(CompletionCodeTest, ErrorsWithAnIpmiMeaningKeepIt)
{
    // Only access-denied and invalid-args map to specific codes; every other name, including
    // another vendor's error and the empty string, must fall back to 0xFF.
    const ErrorCase cases[] = {
        {"org.freedesktop.DBus.Error.AccessDenied", 0xD4},
        {"org.freedesktop.DBus.Error.InvalidArgs", 0xCC},
        {"org.freedesktop.DBus.Error.ServiceUnknown", 0xFF},
        {"org.freedesktop.DBus.Error.NoReply", 0xFF},
        {"org.freedesktop.DBus.Error.UnknownMethod", 0xFF},
        {"org.freedesktop.DBus.Error.Failed", 0xFF},
        {"xyz.openbmc_project.Common.Error.InternalFailure", 0xFF},
        {"", 0xFF},
    };
    for (const auto& [name, code] : cases)
    {
        // The name is streamed into the failure message, since the loop would otherwise hide which
        // case failed.
        EXPECT_EQ(kcsbridge::completionCodeOf(name), code) << name;
    }
}

} // namespace
