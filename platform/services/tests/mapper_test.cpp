// The object mapper: the service and interfaces of what this process serves,
// filtered on request; ResourceNotFound otherwise.
#include "services_fixture.hpp"

namespace standin::testing
{
namespace
{

using MapperTest = ServicesTest;
using ServiceMap = std::map<std::string, std::vector<std::string>>;

// Names of the standard interfaces that appear in unfiltered GetObject results.
constexpr auto introspectable = "org.freedesktop.DBus.Introspectable";
constexpr auto peer = "org.freedesktop.DBus.Peer";
constexpr auto properties = "org.freedesktop.DBus.Properties";

// With an empty interface list, GetObject returns every interface of the object. With a list, it
// returns only the listed interfaces the object has and drops the rest.
TEST_F(MapperTest, GetObjectNamesTheServiceOfEachKindOfObject)
{
    notify({{bus::ObjectPath{"/system/chassis/motherboard/cpu0"},
             {{"xyz.openbmc_project.Inventory.Item", {{"Present", true}}}}}});
    call(service::logging, path::loggingRoot, interface::loggingCreate,
         "Create", std::string("m"),
         std::string("xyz.openbmc_project.Logging.Entry.Level.Error"),
         std::map<std::string, std::string>{});

    struct Case
    {
        std::string path;
        std::vector<std::string> interfaces;
        ServiceMap expected;
    };
    // Objects created at run time by Notify and Create are found as well as the fixed ones.
    const std::vector<Case> cases{
        {tpmPath,
         {},
         {{service::settings,
           {introspectable, peer, properties, tpmInterface}}}},
        {tpmPath, {tpmInterface}, {{service::settings, {tpmInterface}}}},
        {tpmPath,
         {properties, "xyz.openbmc_project.None"},
         {{service::settings, {properties}}}},
        {path::chassis,
         {interface::chassis},
         {{service::chassis, {interface::chassis}}}},
        {path::inventoryRoot,
         {},
         {{service::inventory,
           {introspectable, interface::objectManager, peer, properties,
            interface::inventoryManager}}}},
        {"/xyz/openbmc_project/inventory/system/chassis/motherboard/cpu0",
         {"xyz.openbmc_project.Inventory.Item"},
         {{service::inventory, {"xyz.openbmc_project.Inventory.Item"}}}},
        {"/xyz/openbmc_project/logging/entry/1",
         {interface::loggingEntry},
         {{service::logging, {interface::loggingEntry}}}},
        {path::loggingRoot,
         {interface::loggingCreate},
         {{service::logging, {interface::loggingCreate}}}},
        {path::mapper,
         {interface::mapper},
         {{service::mapper, {interface::mapper}}}},
        {path::systemd,
         {interface::systemdManager},
         {{service::systemd, {interface::systemdManager}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(call(service::mapper, path::mapper, interface::mapper,
                       "GetObject", c.path, c.interfaces)
                      .read<ServiceMap>(),
                  c.expected);
    }
}

// These cases are a path nobody serves, an interface the object lacks, a prefix path with no
// object of its own, the test-control object, and a string that is not a path.
TEST_F(MapperTest, NothingMatchingIsResourceNotFound)
{
    struct Case
    {
        std::string path;
        std::vector<std::string> interfaces;
    };
    const std::vector<Case> cases{
        {"/xyz/openbmc_project/none", {}},
        {tpmPath, {"xyz.openbmc_project.Inventory.Item"}},
        {"/xyz/openbmc_project/inventory/system", {}},
        {path::testControl, {}},
        {"not a path", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(errorOf(service::mapper, path::mapper, interface::mapper,
                          "GetObject", c.path, c.interfaces),
                  "xyz.openbmc_project.Common.Error.ResourceNotFound");
    }
    // Without the interface list argument the call fails its signature check with InvalidArgs.
    EXPECT_EQ(errorOf(service::mapper, path::mapper, interface::mapper,
                      "GetObject", std::string(tpmPath)),
              "org.freedesktop.DBus.Error.InvalidArgs");
}

} // namespace
} // namespace standin::testing
