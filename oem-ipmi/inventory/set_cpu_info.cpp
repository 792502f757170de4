/*
 * Handles one processor or PCH parameter sent by the BIOS: checkCpuInfoRequest refuses malformed
 * requests, then the handler looks up the inventory manager, builds the cpu0 object with
 * getCPUObjectMap and sends it with Notify. The selector byte picks which CPUInfo property is
 * filled and how the value bytes become text, so a request sets at most one property.
 */
#include "inventory/set_cpu_info.hpp"

#include "frame/completion_codes.hpp"
#include "frame/dbus.hpp"
#include "frame/request.hpp"
#include "inventory/inventory_decision.hpp"
#include "inventory/inventory_notification.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace ipmi
{

namespace
{

constexpr auto handlerName = "ipmiOEMBIOSSetCPUInfo";

constexpr uint8_t lastSelector = 6;
constexpr uint8_t coresSelector = 1;
constexpr uint8_t microcodeSelector = 2;
constexpr size_t longestText = 24;

// Indexed by selector, so it needs lastSelector + 1 entries; a selector above 6 is filtered out
// before any lookup.
constexpr std::array<const char*, lastSelector + 1> propertyNames{
    "Signature",   "ProcessorCores", "MicrocodeVersion", "SkuNumber",
    "SkuRevision", "PchName",        "PchStepping"};

// The value as text: up to its first zero byte, and empty when it is too
// long to be one.
std::string textValue(std::span<const uint8_t> value)
{
    // A value over 24 bytes gives an empty text rather than a shortened one.
    if (value.size() > longestText)
    {
        return {};
    }
    const auto end = std::find(value.begin(), value.end(), 0);
    return text::toValidUtf8(std::string(value.begin(), end));
}

std::optional<PropertyValue> propertyValue(uint8_t selector,
                                           std::span<const uint8_t> value)
{
    if (selector == coresSelector)
    {
        if (value.empty())
        {
            return std::nullopt;
        }
        // Only the first byte counts: a value of 0x10 0xFF gives "16".
        return std::to_string(value[0]);
    }
    if (selector == microcodeSelector)
    {
        if (value.size() != 4)
        {
            return std::nullopt;
        }
        // Little-endian: bytes 0x78 0x56 0x34 0x12 give 0x12345678 and the text "0x12345678"; the
        // top byte is cast first so its shift is done in uint32_t.
        const uint32_t version = value[0] | (value[1] << 8) | (value[2] << 16) |
                                 (static_cast<uint32_t>(value[3]) << 24);
        // Eleven chars hold "0x", eight hex digits and the terminating zero.
        std::array<char, 11> text{};
        std::snprintf(text.data(), text.size(), "0x%08X", version);
        return std::string(text.data());
    }
    return textValue(value);
}

} // namespace

std::optional<Rejection> checkCpuInfoRequest(std::span<const uint8_t> request)
{
    if (request.empty() || request[0] > lastSelector)
    {
        return parameterOutOfRange;
    }
    return std::nullopt;
}

ObjectMap getCPUObjectMap(const std::string& path, const char* request,
                          int valueLength, bool)
{
    InterfaceMap interfaces{
        {"xyz.openbmc_project.Inventory.Item", {{"Present", true}}}};
    // A negative length means there is no value; request is then left unread and only Item is
    // published.
    if (valueLength >= 0)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(request);
        const uint8_t selector = bytes[0];
        const std::span<const uint8_t> value(bytes + 1,
                                             static_cast<size_t>(valueLength));
        if (selector <= lastSelector)
        {
            if (auto property = propertyValue(selector, value))
            {
                interfaces.emplace(
                    "xyz.openbmc_project.Inventory.Decorator.CPUInfo",
                    PropertyMap{
                        {propertyNames[selector], std::move(*property)}});
            }
        }
    }
    return {{bus::ObjectPath{path}, std::move(interfaces)}};
}

ipmi_ret_t ipmiOEMBIOSSetCPUInfo(ipmi_netfn_t, ipmi_cmd_t,
                                 ipmi_request_t request, ipmi_response_t,
                                 ipmi_data_len_t dataLength, ipmi_context_t)
{
    const auto bytes = requestBytes(request, *dataLength);
    const auto rejection = checkCpuInfoRequest(bytes);
    *dataLength = 0;
    if (rejection)
    {
        return reject(handlerName, *rejection);
    }
    // 1. look the inventory manager up, 2. build the object,
    // 3. progress line and Notify.
    const auto service = inventoryService(dbus);
    // The value length is the request size minus the selector byte; the checked request is never
    // empty, so the length is at least 0.
    const auto objects =
        getCPUObjectMap("/system/chassis/motherboard/cpu0",
                        reinterpret_cast<const char*>(bytes.data()),
                        static_cast<int>(bytes.size()) - 1, true);
    // Notify's result is ignored, so the handler answers 0x00 even when the inventory manager
    // refused the call.
    notifyInventory(dbus, service, "Updating inventory properties for CPU_0",
                    objects);
    return ccSuccess;
}

} // namespace ipmi
