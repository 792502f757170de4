// Command 0x7A. Input: the request, in a block of its exact size.
#include "bios/event_logging.hpp"
#include "checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> request(data, data + size);
    const auto decision = ipmi::decideEventLogging(request);

    // A CMOS event needs at least two bytes with byte 0 zero. Every other request must be rejected
    // with 0xC9, so {0x00} alone is rejected even though its byte 0 is zero.
    const bool cmosEvent = size >= 2 && request[0] == 0;
    if (const auto* rejection = std::get_if<ipmi::Rejection>(&decision))
    {
        fuzz::require(!cmosEvent && rejection->completionCode == 0xC9);
        return 0;
    }
    fuzz::require(cmosEvent);
    // Byte 1 chooses between ignoring the event (zero) and reporting it, so {0x00, 0x03} must give
    // the fixed warning checked below.
    if (std::holds_alternative<ipmi::Ignored>(decision))
    {
        fuzz::require(request[1] == 0);
        return 0;
    }
    const auto& report = std::get<ipmi::BiosReport>(decision);
    fuzz::require(request[1] != 0);
    fuzz::require(report.level == logging::EventLevel::warning);
    fuzz::require(report.message ==
                  "[BIOSEvent] CMOS Checksum Validation Failed, BIOS Booting "
                  "with default settings");
    return 0;
}
