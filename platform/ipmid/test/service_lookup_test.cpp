// ipmi::getService against an object mapper served on a private bus.
#include "bus/server.hpp"
#include "ipmid/utils.hpp"
#include "support/private_bus.hpp"

#include <gtest/gtest.h>
#include <mutex>

namespace
{

using testing_support::PrivateBusDaemon;
using testing_support::ServingThread;
using ServiceMap = std::map<std::string, std::vector<std::string>>;

// The error name the fake mapper replies with for "/error", and also the name getService throws
// when the mapper lists no service, so the tests tell the two cases apart by their messages.
constexpr auto notFound = "xyz.openbmc_project.Common.Error.ResourceNotFound";

// The mapper's answers by path; "/error" gets an error reply.
class FakeMapper
{
  public:
    // Serves GetObject at the mapper's path on the given bus and records every question, so a test
    // can check what getService sent.
    explicit FakeMapper(bus::Bus& bus)
        : interface_(bus, "/xyz/openbmc_project/object_mapper",
                     "xyz.openbmc_project.ObjectMapper")
    {
        interface_.addMethod(
            "GetObject",
            std::function<ServiceMap(std::string, std::vector<std::string>)>(
                [this](const std::string& path,
                       const std::vector<std::string>& interfaces)
                {
                    // The handler runs on the serving thread while asked() is called from the test
                    // thread, so both take the same mutex.
                    std::lock_guard lock(mutex_);
                    asked_.emplace_back(path, interfaces);
                    if (path == "/error")
                    {
                        throw bus::Error::reply(notFound, "nothing at /error");
                    }
                    if (path == "/two")
                    {
                        // Written in reverse order, but the reply is a std::map sorted by name, so
                        // "org.a.First" comes first and getService returns it.
                        return ServiceMap{{"org.b.Second", {"x.Y"}},
                                          {"org.a.First", {"x.Y"}}};
                    }
                    // Any other path, such as "/empty", gets an empty map, which getService itself
                    // turns into ResourceNotFound.
                    return ServiceMap{};
                }));
        interface_.publish();
        // The name is claimed only after the object is published, so a call routed by the name
        // finds GetObject already there.
        bus.requestName("xyz.openbmc_project.ObjectMapper");
    }

    // Returns a copy taken under the lock, so later questions don't change what the caller holds.
    std::vector<std::pair<std::string, std::vector<std::string>>> asked()
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }

  private:
    bus::Interface interface_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::vector<std::string>>> asked_;
};

class ServiceLookupTest : public testing::Test
{
  protected:
    PrivateBusDaemon daemon;
    // Owned by the serving thread, which outlives each test body.
    FakeMapper* mapper = nullptr;
    // Built after the daemon because it needs its address; the factory runs on the serving thread
    // and keeps the mapper alive through the returned shared pointer.
    ServingThread serving{daemon.address(), [this](bus::Bus& bus)
                          {
                              auto served = std::make_shared<FakeMapper>(bus);
                              mapper = served.get();
                              return served;
                          }};
    bus::Bus client = daemon.connect();
};

TEST_F(ServiceLookupTest, AsksForThePathAndInterfaceAndTakesFirstService)
{
    EXPECT_EQ(ipmi::getService(client, "x.Y", "/two"), "org.a.First");
    using Asked = std::pair<std::string, std::vector<std::string>>;
    // Exactly one question: the path, with a one-element interface list.
    EXPECT_EQ(mapper->asked(),
              (std::vector<Asked>{{"/two", std::vector<std::string>{"x.Y"}}}));
}

TEST_F(ServiceLookupTest, NoServiceIsResourceNotFound)
{
    try
    {
        ipmi::getService(client, "x.Y", "/empty");
        FAIL() << "no error";
    }
    catch (const bus::Error& e)
    {
        EXPECT_EQ(e.name(), notFound);
        // The message is getService's own and names the path it asked about.
        EXPECT_NE(e.message().find("/empty"), std::string::npos);
    }
}

TEST_F(ServiceLookupTest, MapperErrorLeavesAsTheCallError)
{
    try
    {
        ipmi::getService(client, "x.Y", "/error");
        FAIL() << "no error";
    }
    catch (const bus::Error& e)
    {
        // The mapper's error comes out of the call itself, with its name and message unchanged.
        EXPECT_EQ(e.call(), "sd_bus_call");
        EXPECT_EQ(e.name(), notFound);
        EXPECT_EQ(e.message(), "nothing at /error");
    }
}

TEST(ServiceLookupWithoutMapperTest, MissingMapperIsABusError)
{
    PrivateBusDaemon daemon;
    auto client = daemon.connect();
    try
    {
        ipmi::getService(client, "x.Y", "/two");
        FAIL() << "no error";
    }
    catch (const bus::Error& e)
    {
        // Nothing owns the mapper's name on this bus, so the bus daemon itself refuses the call.
        EXPECT_EQ(e.name(), "org.freedesktop.DBus.Error.ServiceUnknown");
    }
}

} // namespace
