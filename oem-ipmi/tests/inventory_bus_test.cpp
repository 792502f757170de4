// The inventory look-up and notification on a private bus: which service is
// asked, what Notify carries, and what a failure does.
#include "bus/server.hpp"
#include "inventory/inventory_notification.hpp"
#include "inventory/service_lookup.hpp"
#include "inventory/set_dimm_presence_spd_info.hpp"
#include "support/private_bus.hpp"

#include <gtest/gtest.h>
#include <mutex>

namespace
{

using testing_support::PrivateBusDaemon;
using testing_support::ServingThread;
using Services = std::map<std::string, std::vector<std::string>>;

// The error name the tests expect both when the mapper refuses and when it answers with no
// services.
constexpr auto resourceNotFound =
    "xyz.openbmc_project.Common.Error.ResourceNotFound";
constexpr auto inventoryInterface = "xyz.openbmc_project.Inventory.Manager";

// An unset field means that method answers normally. A set field names the error it refuses with.
struct Refusals
{
    std::optional<std::string> getObject;
    std::optional<std::string> notify;
};

// An object mapper whose GetObject answers `services`, and an inventory
// manager whose Notify records its argument, on one connection; each
// refuses with the error that `refusals` names for it.
struct FakePlatform
{
    // Both handlers record their argument before they check for a refusal, so a refused call still
    // shows in lookups or notified. Notify is added with the raw signature "a{oa{sa{sv}}}" and an
    // empty reply, and its handler reads the whole ObjectMap out of the call message.
    FakePlatform(bus::Bus& bus, Services services, Refusals refusals)
        : mapper(bus, "/xyz/openbmc_project/object_mapper",
                 "xyz.openbmc_project.ObjectMapper"),
          inventory(bus, "/xyz/openbmc_project/inventory", inventoryInterface)
    {
        mapper.addMethod(
            "GetObject",
            std::function<Services(std::string, std::vector<std::string>)>(
                [this, services, refusals](std::string path,
                                           std::vector<std::string> interfaces)
                {
                    // Handlers run on the serving thread, so they take the mutex. The tests read
                    // lookups and notified only after the client call has returned.
                    std::lock_guard lock(mutex);
                    lookups.emplace_back(path, interfaces);
                    if (refusals.getObject)
                    {
                        throw bus::Error::reply(*refusals.getObject, "refused");
                    }
                    return services;
                }));
        inventory.addMethod(
            "Notify", "a{oa{sa{sv}}}", "",
            [this, refusals](bus::Message& call, bus::Message&)
            {
                std::lock_guard lock(mutex);
                notified.push_back(call.read<ipmi::ObjectMap>());
                if (refusals.notify)
                {
                    throw bus::Error::reply(*refusals.notify, "refused");
                }
            });
        mapper.publish();
        inventory.publish();
        // One connection owns both well-known names, so the mapper and the inventory manager are
        // served from the same fake.
        bus.requestName("xyz.openbmc_project.ObjectMapper");
        bus.requestName("xyz.openbmc_project.Inventory.Manager");
    }

    bus::Interface mapper;
    bus::Interface inventory;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::vector<std::string>>> lookups;
    std::vector<ipmi::ObjectMap> notified;
};

class InventoryBusTest : public ::testing::Test
{
  protected:
    // The client is a second connection to the same daemon, apart from the one the serving thread
    // uses.
    void SetUp() override { client = daemon.connect(); }

    std::shared_ptr<FakePlatform> serve(Services services,
                                        Refusals refusals = {})
    {
        std::shared_ptr<FakePlatform> platform;
        server.emplace(daemon.address(),
                       [&](bus::Bus& bus)
                       {
                           platform = std::make_shared<FakePlatform>(
                               bus, services, refusals);
                           return platform;
                       });
        return platform;
    }

    PrivateBusDaemon daemon;
    bus::Bus client;
    std::optional<ServingThread> server;
};

// The answer is a std::map, so its keys come sorted, and "a.first.Service" comes before
// "xyz.openbmc_project.Inventory.Manager". getService takes that first key. The lookup sends the
// path together with a one-element list holding the interface.
TEST_F(InventoryBusTest, TheFirstServiceInNameOrderIsTaken)
{
    auto platform =
        serve({{"xyz.openbmc_project.Inventory.Manager", {inventoryInterface}},
               {"a.first.Service", {inventoryInterface}}});
    EXPECT_EQ(ipmi::mapper::getService(client, inventoryInterface,
                                       "/xyz/openbmc_project/inventory"),
              "a.first.Service");
    EXPECT_EQ(platform->lookups,
              (std::vector<std::pair<std::string, std::vector<std::string>>>{
                  {"/xyz/openbmc_project/inventory", {inventoryInterface}}}));
}

// A successful reply with no services is turned into a ResourceNotFound error on the client side.
TEST_F(InventoryBusTest, AnEmptyAnswerIsResourceNotFound)
{
    serve({});
    try
    {
        ipmi::mapper::getService(client, inventoryInterface,
                                 "/xyz/openbmc_project/inventory");
        FAIL() << "no error raised";
    }
    catch (const bus::Error& e)
    {
        EXPECT_EQ(e.name(), resourceNotFound);
    }
}

// The mapper's own refusal is passed on with its name, and its call text is "sd_bus_call".
TEST_F(InventoryBusTest, TheMappersRefusalIsRaised)
{
    serve({}, {.getObject = resourceNotFound, .notify = std::nullopt});
    try
    {
        ipmi::mapper::getService(client, inventoryInterface,
                                 "/xyz/openbmc_project/inventory");
        FAIL() << "no error raised";
    }
    catch (const bus::Error& e)
    {
        EXPECT_EQ(e.call(), "sd_bus_call");
        EXPECT_EQ(e.name(), resourceNotFound);
    }
}

// The DIMM number picks the names: 2 gives "DIMM_2" and ".../dimm2". The Notify argument must
// equal getObjectMap's result for them, and updateInventory returns 0 on success.
TEST_F(InventoryBusTest, AnUpdateNotifiesTheServiceFoundWithTheWholeObject)
{
    auto platform = serve(
        {{"xyz.openbmc_project.Inventory.Manager", {inventoryInterface}}});
    EXPECT_EQ(ipmi::updateInventory(client, 2, nullptr, false), 0);
    EXPECT_EQ(ipmi::updateInventory(client, 3, nullptr, false), 0);

    // One look-up per update, nothing cached.
    EXPECT_EQ(platform->lookups.size(), 2u);
    EXPECT_EQ(
        platform->notified,
        (std::vector<ipmi::ObjectMap>{
            ipmi::getObjectMap("DIMM_2", "/system/chassis/motherboard/dimm2",
                               nullptr, false),
            ipmi::getObjectMap("DIMM_3", "/system/chassis/motherboard/dimm3",
                               nullptr, false)}));
}

TEST_F(InventoryBusTest, ARefusedNotifyIsReportedAsMinusOne)
{
    auto platform =
        serve({{"xyz.openbmc_project.Inventory.Manager", {inventoryInterface}}},
              {.getObject = std::nullopt,
               .notify = "xyz.openbmc_project.Common.Error.InternalFailure"});
    // A refused Notify is not raised. updateInventory reports it as -1, and the fake still
    // received the call once.
    EXPECT_EQ(ipmi::updateInventory(client, 0, nullptr, false), -1);
    EXPECT_EQ(platform->notified.size(), 1u);
}

TEST_F(InventoryBusTest, NoUpdateWithoutAService)
{
    auto platform = serve({});
    // When the look-up fails, the bus::Error escapes before any Notify is sent.
    EXPECT_THROW(ipmi::updateInventory(client, 0, nullptr, false), bus::Error);
    EXPECT_TRUE(platform->notified.empty());
}

// The progress line announces a publish: it appears only once the message is
// complete, and so never for one that cannot be filled.
TEST_F(InventoryBusTest, TheProgressLineFollowsACompleteMessageOnly)
{
    auto platform = serve({});
    const ipmi::ObjectMap complete{
        {bus::ObjectPath{"/system/chassis/motherboard/dimm0"},
         {{"xyz.openbmc_project.Inventory.Item", {{"Present", true}}}}}};
    // A copy of the complete map with one extra property added deep in its first object and
    // interface.
    auto incomplete = complete;
    // Not UTF-8: sd-bus refuses to append it.
    incomplete.begin()->second.begin()->second["PrettyName"] =
        std::string("\xFF");

    // Stderr is captured across both calls, so its content shows which call printed. The refused
    // one printed nothing, and the published one printed "Published" and a newline.
    testing::internal::CaptureStderr();
    EXPECT_THROW(ipmi::notifyInventory(client, inventoryInterface, "Refused",
                                       incomplete),
                 bus::Error);
    EXPECT_TRUE(ipmi::notifyInventory(client, inventoryInterface, "Published",
                                      complete));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Published\n");
    EXPECT_EQ(platform->notified, std::vector<ipmi::ObjectMap>{complete});
}

} // namespace
