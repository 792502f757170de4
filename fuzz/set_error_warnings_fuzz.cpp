// Command 0x78. Input: the request, in a block of its exact size.
#include "bios/set_error_warnings.hpp"
#include "checks.hpp"

#include <string>

namespace
{

// Severity 1 maps to warning and 2 to critical; any other value, 0 or 200 alike, maps to
// informational.
logging::EventLevel levelOf(uint8_t severity)
{
    return severity == 1   ? logging::EventLevel::warning
           : severity == 2 ? logging::EventLevel::critical
                           : logging::EventLevel::informational;
}

// The result is true when `text` begins with `start`. Because compare() clamps to the text's
// length, a shorter text simply compares unequal.
bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> request(data, data + size);
    const auto decision = ipmi::decideErrorWarnings(request);

    if (const auto* rejection = std::get_if<ipmi::Rejection>(&decision))
    {
        // A request of other than 10 bytes is answered 0xC7. A 10-byte one whose code byte 2 is
        // zero is rejected but answered 0x00, and any other rejected full record gets 0xC9.
        const ipmi_ret_t expected = size != 10        ? 0xC7
                                    : request[2] == 0 ? 0x00
                                                      : 0xC9;
        fuzz::require(rejection->completionCode == expected);
        fuzz::require(!rejection->reason.empty());
        return 0;
    }
    // Everything else is a 10-byte record with a valid code.
    fuzz::require(size == 10 && request[2] != 0);
    const uint8_t type = request[0];
    if (std::holds_alternative<ipmi::Ignored>(decision))
    {
        // An ignored record must be of type 6, 7 or 10 to 27. A report must then be of type 1 to
        // 5, 8 or 9, and type 0 or any type above 27 can only be rejected.
        fuzz::require((type >= 6 && type <= 7) || (type >= 10 && type <= 27));
        return 0;
    }
    const auto& report = std::get<ipmi::BiosReport>(decision);
    fuzz::require(report.level == levelOf(request[1]));
    fuzz::require(request[6] == 0);
    if (type >= 1 && type <= 5)
    {
        fuzz::require(request[5] <= 1 && request[7] <= 1 && request[8] == 0);
        // With bytes 5 and 7 both 1 the DIMM is 3, so the message must start "[BIOSMsg] DIMM3: "
        // and continue past that prefix.
        const int dimm = 2 * request[5] + request[7];
        const std::string start =
            "[BIOSMsg] DIMM" + std::to_string(dimm) + ": ";
        fuzz::require(startsWith(report.message, start) &&
                      report.message.size() > start.size());
        fuzz::require(report.message.find('\0') == std::string::npos);
    }
    else
    {
        fuzz::require(type == 8 || type == 9);
        fuzz::require(request[5] == 6 || request[5] == 4);
        const std::string slot = request[5] == 6 ? "0" : "1";
        fuzz::require(report.message ==
                      "[BIOSMsg] PCI Slot" + slot +
                          ": PCI Error. Please check BIOS logs for more "
                          "details");
    }
    return 0;
}
