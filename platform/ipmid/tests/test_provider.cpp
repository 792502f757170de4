// A provider for tests only: commands of netfn 0x32 that echo, fail in each
// way a handler can, and look up a service; a catch-all of netfn 0x33.
#include "ipmid/api.hpp"
#include "ipmid/utils.hpp"
#include "tests/test_provider_commands.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace
{

using namespace test_provider;

ipmi_ret_t echo(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t request,
                ipmi_response_t response, ipmi_data_len_t dataLength,
                ipmi_context_t)
{
    // An empty request comes as a null pointer, which memcpy must not see.
    if (*dataLength > 0)
    {
        std::memcpy(response, request, *dataLength);
    }
    return 0x00;
}

ipmi_ret_t fail(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t, ipmi_response_t,
                ipmi_data_len_t, ipmi_context_t)
{
    throw std::runtime_error(failureText);
}

ipmi_ret_t errorWithData(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t,
                         ipmi_response_t response, ipmi_data_len_t dataLength,
                         ipmi_context_t)
{
    std::memset(response, 0xEE, 4);
    *dataLength = 4;
    return errorWithDataCode;
}

// Request: the response length as 4 bytes, least significant first. Fills
// what fits the buffer and reports the length asked for.
ipmi_ret_t bigResponse(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t request,
                       ipmi_response_t response, ipmi_data_len_t dataLength,
                       ipmi_context_t)
{
    if (*dataLength != 4)
    {
        *dataLength = 0;
        return 0xC7;
    }
    const auto* bytes = static_cast<const uint8_t*>(request);
    const size_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                          static_cast<size_t>(bytes[3]) << 24;
    auto* out = static_cast<uint8_t*>(response);
    for (size_t i = 0; i < std::min(length, responseBufferSize); ++i)
    {
        out[i] = static_cast<uint8_t>(i);
    }
    *dataLength = length;
    return 0x00;
}

// The daemon's connection, referenced as a provider would hold it.
bus::Bus& providerBus()
{
    static bus::Bus bus = bus::Bus::reference(ipmid_get_sd_bus_connection());
    return bus;
}

// Request: the interface, a zero byte, the path. Response: the service. A
// failed lookup leaves the handler as the bus error.
ipmi_ret_t findService(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t request,
                       ipmi_response_t response, ipmi_data_len_t dataLength,
                       ipmi_context_t)
{
    const std::string text(static_cast<const char*>(request), *dataLength);
    const auto separator = text.find('\0');
    if (separator == std::string::npos)
    {
        *dataLength = 0;
        return 0xC9;
    }
    const std::string service = ipmi::getService(
        providerBus(), text.substr(0, separator), text.substr(separator + 1));
    std::memcpy(response, service.data(), service.size());
    *dataLength = service.size();
    return 0x00;
}

ipmi_ret_t catchAll(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t, ipmi_response_t,
                    ipmi_data_len_t dataLength, ipmi_context_t)
{
    *dataLength = 0;
    return catchAllCode;
}

[[gnu::constructor]] void registerTestCommands()
{
    ipmi_register_callback(netfn, echoUser, nullptr, echo, PRIVILEGE_USER);
    ipmi_register_callback(netfn, echoAdmin, nullptr, echo, PRIVILEGE_ADMIN);
    ipmi_register_callback(netfn, throws, nullptr, fail, PRIVILEGE_USER);
    ipmi_register_callback(netfn, errorAfterData, nullptr, errorWithData,
                           PRIVILEGE_USER);
    ipmi_register_callback(netfn, big, nullptr, bigResponse, PRIVILEGE_USER);
    ipmi_register_callback(netfn, lookUpService, nullptr, findService,
                           PRIVILEGE_USER);
    ipmi_register_callback(catchAllNetfn, IPMI_CMD_WILDCARD, nullptr, catchAll,
                           PRIVILEGE_USER);
}

} // namespace
