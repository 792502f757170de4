#pragma once

#include "ipmid/api.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ipmi
{

// The request bytes as the IPMI daemon hands them over: `length` is the only
// bound, and `request` may be null when it is 0.
inline std::span<const uint8_t> requestBytes(ipmi_request_t request,
                                             size_t length)
{
    if (length == 0)
    {
        return {};
    }
    return {static_cast<const uint8_t*>(request), length};
}

} // namespace ipmi
