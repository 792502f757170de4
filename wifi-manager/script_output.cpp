#include "script_output.hpp"

#include "text/utf8.hpp"

#include <algorithm>

namespace kelvo::wifi
{

namespace
{

// One entry as the line reader hands it over, cleaned for D-Bus.
std::string cleanEntry(std::string_view raw)
{
    raw = raw.substr(0, raw.find('\0'));
    std::string kept;
    kept.reserve(raw.size());
    std::copy_if(raw.begin(), raw.end(), std::back_inserter(kept),
                 [](char c) { return c != '\n' && c != '\t'; });
    return text::toValidUtf8(kept);
}

} // namespace

std::vector<std::string> splitScriptOutput(std::string_view output)
{
    std::vector<std::string> entries;
    while (!output.empty())
    {
        const std::size_t newline = output.substr(0, maxEntryLength).find('\n');
        const std::size_t length = newline == std::string_view::npos
                                       ? std::min(output.size(), maxEntryLength)
                                       : newline + 1;
        entries.push_back(cleanEntry(output.substr(0, length)));
        output.remove_prefix(length);
    }
    return entries;
}

} // namespace kelvo::wifi
