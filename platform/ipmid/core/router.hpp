#pragma once

#include "core/registry.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ipmid
{

// Completion codes that the daemon itself answers.
namespace completion
{
constexpr uint8_t success = 0x00;
constexpr uint8_t invalidCommand = 0xC1;
constexpr uint8_t insufficientPrivilege = 0xD4;
constexpr uint8_t unspecifiedError = 0xFF;
} // namespace completion

// Room a handler gets for its response bytes.
constexpr size_t responseBufferSize = 64 * 1024;

struct Outcome
{
    uint8_t completionCode = completion::success;
    // The response bytes the handler reported, whatever the completion code;
    // none when the handler failed.
    std::vector<uint8_t> data;
    // Why the handler failed (an exception, an impossible length); empty
    // when it did not. The caller logs it.
    std::string failure;
};

// Runs the handler that `registry` holds for (netfn, cmd) for a session of
// `privilege`, as the BMC's daemon does: the handler gets a copy of the
// request (null when empty) and a 64 KiB response buffer, and its completion
// code goes back with the *data_len bytes it reported, whatever the code.
// 0xC1 without a handler, 0xD4 below the registered privilege, 0xFF with no
// data when the handler throws or reports more bytes than the buffer holds.
// Never throws what a handler throws.
Outcome dispatch(const Registry& registry, ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                 std::span<const uint8_t> request, CommandPrivilege privilege);

} // namespace ipmid
