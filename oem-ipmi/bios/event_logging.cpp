/*
 * Decides what to do with a BIOS boot event report and hands that decision to carryOut().
 * decideEventLogging() reads only the first two bytes: byte 0 is the event type and byte 1 is the
 * validation result. The handler builds the request view from the given length before it zeroes
 * that length, because no reply data is ever answered.
 */
#include "bios/event_logging.hpp"

#include "frame/completion_codes.hpp"
#include "frame/request.hpp"

namespace ipmi
{

namespace
{

constexpr auto handlerName = "ipmiOEMBIOSEventLogging";

constexpr size_t eventType = 0;
constexpr size_t validationResult = 1;
// The only event type that is accepted; every other type is refused.
constexpr uint8_t cmosChecksumEvent = 0;

constexpr auto cmosFailureMessage =
    "[BIOSEvent] CMOS Checksum Validation "
    "Failed, BIOS Booting with default settings";

} // namespace

ReportDecision decideEventLogging(std::span<const uint8_t> request)
{
    // A lone event type carries no result: refused like an empty request.
    if (request.size() <= validationResult ||
        request[eventType] != cmosChecksumEvent)
    {
        return Rejection{ccParmOutOfRange, "Parameter out of range"};
    }
    // A zero result means the checksum validation passed. It is accepted with 0x00 and leaves no
    // report.
    if (request[validationResult] == 0)
    {
        return Ignored{};
    }
    // Any non-zero result, 1 or 0xFF alike, counts as a failed validation.
    return BiosReport{cmosFailureMessage, logging::EventLevel::warning};
}

ipmi_ret_t ipmiOEMBIOSEventLogging(ipmi_netfn_t, ipmi_cmd_t,
                                   ipmi_request_t request, ipmi_response_t,
                                   ipmi_data_len_t dataLength, ipmi_context_t)
{
    const auto decision =
        decideEventLogging(requestBytes(request, *dataLength));
    *dataLength = 0;
    return carryOut(handlerName, decision);
}

} // namespace ipmi
