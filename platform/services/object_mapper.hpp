#pragma once

#include "bus/server.hpp"
#include "object_store.hpp"

#include <functional>
#include <optional>
#include <string>

namespace standin
{

// The object mapper: "GetObject" (sas) -> a{sas} on
// "xyz.openbmc_project.ObjectMapper" at "/xyz/openbmc_project/object_mapper"
// answers the service of the object at a path with its interfaces (the
// standard Introspectable, Peer and Properties included), only those asked
// for unless none are. Nothing served there, or none of the asked interfaces:
// xyz.openbmc_project.Common.Error.ResourceNotFound.
class ObjectMapper
{
  public:
    // What is served at a path, if anything.
    using Directory =
        std::function<std::optional<ObjectEntry>(const std::string& path)>;

    ObjectMapper(bus::Bus& bus, Directory directory);

  private:
    std::map<std::string, std::vector<std::string>>
    getObject(const std::string& path,
              const std::vector<std::string>& interfaces) const;

    Directory directory_;
    bus::Interface mapper_;
};

} // namespace standin
