/*
 * Publishes GetObject, which asks the injected directory what is served at a path, adds the
 * standard interfaces, filters the result by the requested names, and answers with one service
 * mapped to the matching interfaces. The directory is a function, so answers always reflect its
 * current state.
 */
#include "object_mapper.hpp"

#include "names.hpp"

#include <algorithm>

namespace standin
{

ObjectMapper::ObjectMapper(bus::Bus& bus, Directory directory)
    : directory_(std::move(directory)),
      mapper_(bus, path::mapper, interface::mapper)
{
    mapper_.addMethod(
        "GetObject",
        std::function<std::map<std::string, std::vector<std::string>>(
            std::string, std::vector<std::string>)>(
            [this](const std::string& path,
                   const std::vector<std::string>& interfaces)
            { return getObject(path, interfaces); }),
        {"path", "interfaces"}, {"services"});
    mapper_.publish();
}

std::map<std::string, std::vector<std::string>>
ObjectMapper::getObject(const std::string& path,
                        const std::vector<std::string>& interfaces) const
{
    // A path with nothing served at it gives nullopt and an empty match.
    auto entry = directory_(path);
    std::vector<std::string> matched;
    if (entry)
    {
        auto served = entry->interfaces;
        served.insert(served.end(), {interface::introspectable, interface::peer,
                                     interface::properties});
        // Sorting after adding the standard names makes the reply list alphabetical regardless of
        // the directory's order.
        std::sort(served.begin(), served.end());
        std::copy_if(served.begin(), served.end(), std::back_inserter(matched),
                     [&](const std::string& name)
                     {
                         // An empty filter keeps every interface; a filter of only
                         // "org.freedesktop.DBus.Peer" keeps just that one.
                         return interfaces.empty() ||
                                std::find(interfaces.begin(), interfaces.end(),
                                          name) != interfaces.end();
                     });
    }
    // Reached both when the path is unknown and when the filter matched nothing, so entry is
    // dereferenced below only when it holds a value.
    if (matched.empty())
    {
        throw bus::Error::reply(error::resourceNotFound,
                                "The resource is not found.");
    }
    return {{entry->service, matched}};
}

} // namespace standin
