/*
 * Asks the object mapper's GetObject which services hold one interface at one path, and returns
 * the service whose name sorts first. An empty answer becomes a ResourceNotFound error naming the
 * interface and the path. A failed call leaves as the bus error from bus.call.
 */
#include "ipmid/utils.hpp"

#include <map>
#include <vector>

namespace ipmi
{

namespace
{

constexpr auto mapperService = "xyz.openbmc_project.ObjectMapper";
constexpr auto mapperPath = "/xyz/openbmc_project/object_mapper";
constexpr auto mapperInterface = "xyz.openbmc_project.ObjectMapper";
constexpr auto resourceNotFound =
    "xyz.openbmc_project.Common.Error.ResourceNotFound";

} // namespace

std::string getService(bus::Bus& bus, const std::string& interface,
                       const std::string& path)
{
    auto call = bus.newMethodCall(mapperService, mapperPath, mapperInterface,
                                  "GetObject");
    call.append(path, std::vector<std::string>{interface});
    auto reply = bus.call(call);
    const auto services =
        reply.read<std::map<std::string, std::vector<std::string>>>();
    if (services.empty())
    {
        throw bus::Error::reply(
            resourceNotFound, "no service holds " + interface + " at " + path);
    }
    // std::map keeps names sorted, so with several holders the lexically smallest wins.
    return services.begin()->first;
}

} // namespace ipmi
