#pragma once

// Real clients of the IPMI daemon inside the sandbox: busctl calling its
// execute method, and ipmitool -I dummy raw.

#include "bus/bus.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support
{

using Bytes = std::vector<uint8_t>;

// The execute method's reply, one struct (yyyyay): (netfn|1, lun, cmd, cc,
// data).
struct ExecuteReply
{
    uint8_t netfn;
    uint8_t lun;
    uint8_t cmd;
    uint8_t cc;
    Bytes data;
};

// Calls execute with busctl, as the system interface or, with `privilege`,
// as a session of that level. Throws std::runtime_error when busctl reports
// an error reply or the reply has another signature.
ExecuteReply ipmiExecute(uint8_t netfn, uint8_t lun, uint8_t cmd,
                         const Bytes& data,
                         std::optional<int> privilege = std::nullopt);

// Calls execute as the system interface through `bus`, in this process:
// for volume, where a busctl process per request would cost more than the
// request. Throws bus::Error on an error reply or a failed call, and
// std::runtime_error when the reply has another signature.
ExecuteReply ipmiExecute(bus::Bus& bus, uint8_t netfn, uint8_t lun, uint8_t cmd,
                         const Bytes& data);

struct IpmitoolResult
{
    int status;
    // 0 when ipmitool printed a response; the code from its "rsp=0x.."
    // message when the daemon answered an error; empty when neither.
    std::optional<uint8_t> cc;
    Bytes data;
    std::string err;
};

// ipmitool -I dummy raw NETFN CMD DATA...
IpmitoolResult ipmitoolRaw(uint8_t netfn, uint8_t cmd, const Bytes& data);

} // namespace testing_support
