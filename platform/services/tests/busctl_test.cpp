// A real client: busctl creates an inventory object through Notify and sees
// it as a real inventory manager's, typed and announced.
#include "services_fixture.hpp"
#include "support/command.hpp"

#include <regex>

namespace standin::testing
{
namespace
{

using BusctlTest = ServicesTest;

// The path at which Notify's relative path "/system/chassis/motherboard/dimm0" appears under the
// inventory root.
constexpr auto dimmPath =
    "/xyz/openbmc_project/inventory/system/chassis/motherboard/dimm0";

TEST_F(BusctlTest, BusctlSeesTheInventoryObjectThatItsNotifyCreated)
{
    // Runs busctl against the test daemon without paging; it expects exit status 0 and returns the
    // standard output. Standard error is shown when the status check fails.
    auto busctl = [&](std::vector<std::string> args)
    {
        args.insert(args.begin(),
                    {"busctl", "--address=" + daemon.address(), "--no-pager"});
        auto result = testing_support::runCommand(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    };
    // The arguments give a count before each array: 1 object, 1 interface, 2 properties, each
    // property as name, signature, value.
    busctl({"call", service::inventory, path::inventoryRoot,
            interface::inventoryManager, "Notify", "a{oa{sa{sv}}}", "1",
            "/system/chassis/motherboard/dimm0", "1",
            "xyz.openbmc_project.Inventory.Item", "2", "Present", "b", "true",
            "PrettyName", "s", "DIMM_0"});

    const auto introspection =
        busctl({"introspect", service::inventory, dimmPath,
                "xyz.openbmc_project.Inventory.Item"});
    // Type, value and flags are checked together: b true, emitting changes and writable, as the
    // store publishes a property added by Notify.
    EXPECT_TRUE(std::regex_search(
        introspection,
        std::regex(R"(\n\.Present +property +b +true +emits-change writable)")))
        << introspection;
    EXPECT_TRUE(std::regex_search(
        introspection,
        std::regex(
            R"(\n\.PrettyName +property +s +"DIMM_0" +emits-change writable)")))
        << introspection;

    EXPECT_NE(busctl({"tree", "--list", service::inventory}).find(dimmPath),
              std::string::npos);
    // The seeded settings object still answers with its seeded value after the inventory change.
    EXPECT_EQ(busctl({"get-property", service::settings, tpmPath, tpmInterface,
                      "TPMEnable"}),
              "b false\n");

    // The InterfacesAdded signal's first argument is the new object's path.
    auto added = waitForSignals(path::inventoryRoot, "InterfacesAdded", 1);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].message.read<bus::ObjectPath>().str, dimmPath);
}

} // namespace
} // namespace standin::testing
