/*
 * Asks the object mapper which service implements one interface at one path, and returns a single
 * service name from its answer.
 */
#include "inventory/service_lookup.hpp"

#include <map>
#include <vector>

namespace ipmi::mapper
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
    // GetObject takes the path and a list of interfaces; passing only the one interface limits the
    // answer to services that implement it.
    call.append(path, std::vector<std::string>{interface});
    auto reply = bus.call(call);
    // A map holds the services in name order.
    const auto services =
        reply.read<std::map<std::string, std::vector<std::string>>>();
    if (services.empty())
    {
        throw bus::Error::reply(resourceNotFound, "no service implements " +
                                                      interface + " at " +
                                                      path);
    }
    // The first map key is the smallest service name, so when two services answer, the one whose
    // name sorts first in byte order is returned.
    return services.begin()->first;
}

} // namespace ipmi::mapper
