#include "core/router.hpp"

#include <cstdio>
#include <exception>
#include <memory>

namespace ipmid
{

namespace
{

std::string commandName(ipmi_netfn_t netfn, ipmi_cmd_t cmd)
{
    char text[32];
    std::snprintf(text, sizeof(text), "netfn 0x%02X cmd 0x%02X", netfn, cmd);
    return text;
}

Outcome failed(std::string failure)
{
    return {completion::unspecifiedError, {}, std::move(failure)};
}

} // namespace

Outcome dispatch(const Registry& registry, ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                 std::span<const uint8_t> request, CommandPrivilege privilege)
{
    const Registration* registration = registry.find(netfn, cmd);
    if (registration == nullptr)
    {
        return {completion::invalidCommand, {}, {}};
    }
    if (privilege < registration->privilege)
    {
        return {completion::insufficientPrivilege, {}, {}};
    }

    // Handlers take non-const pointers; they get a copy of the request, or
    // null for an empty one, as the BMC's daemon hands it over.
    std::vector<uint8_t> requestCopy(request.begin(), request.end());
    void* requestData = requestCopy.empty() ? nullptr : requestCopy.data();
    // Not cleared: like the BMC's daemon, only the bytes a handler reports
    // go out.
    auto response =
        std::make_unique_for_overwrite<uint8_t[]>(responseBufferSize);
    size_t dataLength = requestCopy.size();
    uint8_t completionCode = completion::success;
    try
    {
        completionCode =
            registration->handler(netfn, cmd, requestData, response.get(),
                                  &dataLength, registration->context);
    }
    catch (const std::exception& e)
    {
        return failed("handler of " + commandName(netfn, cmd) +
                      " threw: " + e.what());
    }
    catch (...)
    {
        return failed("handler of " + commandName(netfn, cmd) +
                      " threw a non-standard exception");
    }

    if (dataLength > responseBufferSize)
    {
        return failed("handler of " + commandName(netfn, cmd) + " reported " +
                      std::to_string(dataLength) +
                      " response bytes, more than its buffer holds");
    }
    // Whatever the code: a handler that leaves data on an error shows it.
    return {completionCode,
            std::vector<uint8_t>(response.get(), response.get() + dataLength),
            {}};
}

} // namespace ipmid
