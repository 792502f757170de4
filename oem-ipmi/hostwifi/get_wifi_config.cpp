/*
 * Relays the host's Wi-Fi settings, held by the settings service, as three length-prefixed texts.
 * The handler makes one GetAll call, and decideWifiConfig turns the reply into the record or a
 * failure message. The handler then copies the record into the response, or logs the failure and
 * answers 0xFF.
 */
#include "hostwifi/get_wifi_config.hpp"

#include "frame/completion_codes.hpp"

#include <array>
#include <cstring>
#include <limits>
#include <string>

namespace ipmi
{

namespace
{

constexpr auto wifiConfPath =
    "/xyz/openbmc_project/control/network/hostwificonf";
constexpr auto wifiConfInterface = "xyz.openbmc_project.Network.WifiConf";

// In the order of the answer.
constexpr std::array<const char*, 3> answeredProperties{"Key", "SSID",
                                                        "Security"};

// Each text's length travels in one byte.
constexpr size_t longestText = std::numeric_limits<uint8_t>::max();

} // namespace

std::variant<std::vector<uint8_t>, SettingsFailure>
decideWifiConfig(const SettingsReply& settings)
{
    if (isErrorReply(settings))
    {
        return SettingsFailure{"GetAll method call error at wificonf"};
    }
    const SettingsFailure unreadable{"Error while reading wificonf properties"};
    const auto* properties = std::get_if<SettingsProperties>(&settings);
    if (properties == nullptr)
    {
        return unreadable;
    }
    std::array<std::string, answeredProperties.size()> texts;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        // All three properties are looked up before any length is checked. So a reply without SSID
        // reports unreadable even when Key is too long.
        const auto found = properties->find(answeredProperties[i]);
        if (found == properties->end())
        {
            return unreadable;
        }
        // A property of another type keeps the empty string, so it still takes its place in the
        // record with length 0.
        if (const auto* text = std::get_if<std::string>(&found->second))
        {
            texts[i] = *text;
        }
    }
    std::vector<uint8_t> record;
    for (const auto& text : texts)
    {
        if (text.size() > longestText)
        {
            return SettingsFailure{
                "ipmiHostGetWIFIConfig: Wi-Fi settings too long"};
        }
        // For example, Key "abc", SSID "net" and an empty Security give 03 61 62 63 03 6E 65 74
        // 00, nine bytes.
        record.push_back(static_cast<uint8_t>(text.size()));
        record.insert(record.end(), text.begin(), text.end());
    }
    return record;
}

ipmi_ret_t ipmiHostGetWIFIConfig(ipmi_netfn_t, ipmi_cmd_t, ipmi_request_t,
                                 ipmi_response_t response,
                                 ipmi_data_len_t dataLength, ipmi_context_t)
{
    *dataLength = 0;
    // One D-Bus call: GetAll of the host's Wi-Fi settings.
    const auto answer =
        decideWifiConfig(readSettings(wifiConfPath, wifiConfInterface));
    // Failures answer with no data because the length was zeroed before the read; a bus::Error
    // thrown by the read also leaves with length 0.
    if (const auto* failure = std::get_if<SettingsFailure>(&answer))
    {
        return reportSettingsFailure(*failure);
    }
    const auto& record = std::get<std::vector<uint8_t>>(answer);
    std::memcpy(response, record.data(), record.size());
    *dataLength = record.size();
    return ccSuccess;
}

} // namespace ipmi
