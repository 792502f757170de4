/*
 * Checks a 10-byte BIOS warning record and decides, from its type byte, how to handle it. Memory
 * records go to decideMemoryRecord() and PCI records to decidePciRecord(). Each of these validates
 * its own position bytes and builds a "[BIOSMsg]" report, whose level comes from levelOf(). The
 * handler passes the decision to carryOut(), which logs the report or the rejection.
 */
#include "bios/set_error_warnings.hpp"

#include "decoders/memory_warning.hpp"
#include "frame/completion_codes.hpp"
#include "frame/request.hpp"

#include <array>
#include <string>

namespace ipmi
{

namespace
{

constexpr auto handlerName = "ipmiOEMBIOSSetErrorWarnings";

// Checked first, so every later index, up to byte 8, is within the request.
constexpr size_t requestLength = 10;
// Byte positions of the record.
constexpr size_t recordType = 0;
constexpr size_t severity = 1;
constexpr size_t codeValid = 2;
constexpr size_t majorCode = 3;
constexpr size_t minorCode = 4;
constexpr size_t dimmFirstDigit = 5; // PCI records: the slot's port
// Must be zero in both memory and PCI records.
constexpr size_t mustBeZero = 6;
constexpr size_t dimmSecondDigit = 7;
constexpr size_t memoryMustBeZero = 8;

constexpr uint8_t severityWarning = 1;
constexpr uint8_t severityCritical = 2;
// Port code 6 means slot 0 and port code 4 means slot 1; any other code is refused.
constexpr uint8_t slot0Port = 6;
constexpr uint8_t slot1Port = 4;

constexpr auto pciErrorText =
    "PCI Error. Please check BIOS logs for more details";

const Rejection outOfRange{ccParmOutOfRange, "Parameter out of range"};

// Any severity other than 1 or 2, 0 or 3 for example, gives Informational.
logging::EventLevel levelOf(uint8_t severityByte)
{
    switch (severityByte)
    {
    case severityWarning:
        return logging::EventLevel::warning;
    case severityCritical:
        return logging::EventLevel::critical;
    default:
        return logging::EventLevel::informational;
    }
}

// Each DIMM digit must be 0 or 1, so the DIMM number runs from 0 to 3. For example, first digit 1
// and second digit 0 give DIMM2.
ReportDecision decideMemoryRecord(std::span<const uint8_t> record)
{
    if (record[mustBeZero] != 0 || record[dimmFirstDigit] > 1 ||
        record[dimmSecondDigit] > 1 || record[memoryMustBeZero] != 0)
    {
        return outOfRange;
    }
    // Zero-filled and passed to the decoder together with its size.
    std::array<char, 256> text{};
    oem_orsk_parse_warning_message(record[majorCode], record[minorCode],
                                   text.data(), text.size());
    const int dimm = 2 * record[dimmFirstDigit] + record[dimmSecondDigit];
    return BiosReport{"[BIOSMsg] DIMM" + std::to_string(dimm) + ": " +
                          text.data(),
                      levelOf(record[severity])};
}

// The record type, 8 or 9, does not pick the slot; only the port byte does. Bytes 7 and 8 are not
// checked for PCI records.
ReportDecision decidePciRecord(std::span<const uint8_t> record)
{
    const uint8_t port = record[dimmFirstDigit];
    if (record[mustBeZero] != 0 || (port != slot0Port && port != slot1Port))
    {
        return outOfRange;
    }
    const int slot = port == slot0Port ? 0 : 1;
    return BiosReport{"[BIOSMsg] PCI Slot" + std::to_string(slot) + ": " +
                          pciErrorText,
                      levelOf(record[severity])};
}

} // namespace

ReportDecision decideErrorWarnings(std::span<const uint8_t> request)
{
    if (request.size() != requestLength)
    {
        return Rejection{ccReqDataLenInvalid, "Invalid Data Length"};
    }
    if (request[codeValid] == 0)
    {
        // No code to report: the record is dropped, yet answered as success.
        return Rejection{ccSuccess, "Invalid Major/Minor Error code"};
    }
    const uint8_t type = request[recordType];
    // Memory types are tested before the 6-27 range, and PCI types 8 and 9 as well, so that they
    // are not ignored.
    if (type >= 1 && type <= 5)
    {
        return decideMemoryRecord(request);
    }
    if (type == 8 || type == 9)
    {
        return decidePciRecord(request);
    }
    if (type >= 6 && type <= 27)
    {
        return Ignored{};
    }
    // Types 0 and 28-255 are refused with 0xC9.
    return outOfRange;
}

ipmi_ret_t ipmiOEMBIOSSetErrorWarnings(ipmi_netfn_t, ipmi_cmd_t,
                                       ipmi_request_t request, ipmi_response_t,
                                       ipmi_data_len_t dataLength,
                                       ipmi_context_t)
{
    const auto decision =
        decideErrorWarnings(requestBytes(request, *dataLength));
    *dataLength = 0;
    return carryOut(handlerName, decision);
}

} // namespace ipmi
