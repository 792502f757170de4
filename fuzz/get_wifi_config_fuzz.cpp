// Command 0xA0. Input: the Wi-Fi settings read as settingsReply() (see
// settings_reply.hpp) takes it; the request is not looked at.
#include "checks.hpp"
#include "hostwifi/get_wifi_config.hpp"
#include "settings_reply.hpp"

#include <array>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Reader input(data, size);
    const auto settings = fuzz::settingsReply(input);
    const auto answer = ipmi::decideWifiConfig(settings);

    // The texts answered: Key, SSID and Security, a value of another type
    // as an empty text; none when one is missing.
    const auto* properties = std::get_if<ipmi::SettingsProperties>(&settings);
    std::optional<std::array<std::string, 3>> texts;
    if (properties != nullptr)
    {
        texts.emplace();
        const std::array<const char*, 3> names{"Key", "SSID", "Security"};
        for (size_t i = 0; i < names.size() && texts; ++i)
        {
            if (!properties->contains(names[i]))
            {
                texts.reset();
            }
            else if (const auto* text =
                         std::get_if<std::string>(&properties->at(names[i])))
            {
                (*texts)[i] = *text;
            }
        }
    }
    bool fits = texts.has_value();
    for (size_t i = 0; texts && i < texts->size(); ++i)
    {
        fits = fits && (*texts)[i].size() <= 255;
    }

    if (const auto* failure = std::get_if<ipmi::SettingsFailure>(&answer))
    {
        fuzz::require(!fits && !failure->message.empty());
        return 0;
    }
    fuzz::require(fits);
    // Each text after its one-byte length, in order, and nothing else.
    const auto& record = std::get<std::vector<uint8_t>>(answer);
    size_t at = 0;
    for (const auto& text : *texts)
    {
        fuzz::require(at < record.size() && record[at] == text.size());
        ++at;
        fuzz::require(record.size() - at >= text.size());
        fuzz::require(std::string(record.begin() + at,
                                  record.begin() + at + text.size()) == text);
        at += text.size();
    }
    fuzz::require(at == record.size());
    return 0;
}
