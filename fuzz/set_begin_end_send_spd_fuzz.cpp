// Command 0x76. Input: the request, in a block of its exact size.
#include "checks.hpp"
#include "inventory/set_begin_end_send_spd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> request(data, data + size);
    const auto decision = ipmi::decideBeginEndSendSpd(request);
    // Only an empty request may be rejected, and only with 0xC9.
    if (const auto* rejection = std::get_if<ipmi::Rejection>(&decision))
    {
        fuzz::require(request.empty() && rejection->completionCode == 0xC9);
        return 0;
    }
    fuzz::require(!request.empty());
    const auto step = std::get<ipmi::TransferStep>(decision);
    // A zero byte 0 must mean begin and any other value must not, so {0x00} is begin while {0x01}
    // or {0xFF} is another step.
    fuzz::require((step == ipmi::TransferStep::begin) == (request[0] == 0));
    return 0;
}
