#pragma once

#include "bus/bus.hpp"
#include "names.hpp"
#include "support/private_bus.hpp"
#include "value.hpp"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace standin::testing
{

using PropertyMap = std::map<std::string, WireValue>;
using InterfaceMap = std::map<std::string, PropertyMap>;
using ObjectMap = std::map<bus::ObjectPath, InterfaceMap>;

constexpr auto tpmPath = "/xyz/openbmc_project/control/host0/TPMEnable";
constexpr auto tpmInterface = "xyz.openbmc_project.Control.TPM.Policy";
constexpr auto intrusionPath = "/xyz/openbmc_project/Chassis/Intrusion";
constexpr auto intrusionInterface = "xyz.openbmc_project.Chassis.Intrusion";
constexpr auto wifiPath = "/xyz/openbmc_project/control/network/hostwificonf";
constexpr auto wifiInterface = "xyz.openbmc_project.Network.WifiConf";
constexpr auto hostStartTarget = "obmc-host-start@0.target";

// The seed of the tests: the three settings objects, the chassis powered on,
// and two known units.
nlohmann::json testSeed();

// A signal as received, with its body unread.
struct Signal
{
    std::string path;
    std::string interface;
    std::string member;
    bus::Message message;
};

// The stand-in services on a private bus (names requested), served on a
// thread of their own, and a client that calls them and records their
// signals. A test may change `seed` in its constructor; SetUp starts them.
class ServicesTest : public ::testing::Test
{
  protected:
    void SetUp() override;

    template <typename... Args>
    bus::Message call(const std::string& service, const std::string& path,
                      const std::string& interface, const std::string& member,
                      const Args&... args)
    {
        auto m = client.newMethodCall(service, path, interface, member);
        m.append(args...);
        return client.call(m);
    }

    // The error name that the call gets, or "no error".
    template <typename... Args>
    std::string errorOf(const std::string& service, const std::string& path,
                        const std::string& interface, const std::string& member,
                        const Args&... args)
    {
        try
        {
            call(service, path, interface, member, args...);
            return "no error";
        }
        catch (const bus::Error& e)
        {
            return e.name();
        }
    }

    template <typename... Args>
    bus::Message control(const std::string& member, const Args&... args)
    {
        return call(service::settings, path::testControl,
                    interface::testControl, member, args...);
    }

    PropertyMap getAll(const std::string& service, const std::string& path,
                       const std::string& interface);
    WireValue get(const std::string& service, const std::string& path,
                  const std::string& interface, const std::string& property);
    void notify(const ObjectMap& objects);
    // The recorded calls, each {path, interface, member, signature, args}
    // with args parsed.
    std::vector<nlohmann::json> calls();

    // Waits until `count` signals `member` from `path` arrived (at most
    // ten seconds); all such signals received.
    std::vector<Signal> waitForSignals(const std::string& path,
                                       const std::string& member, size_t count);

    nlohmann::json seed = testSeed();
    testing_support::PrivateBusDaemon daemon;
    bus::Bus client = daemon.connect();
    std::unique_ptr<testing_support::ServingThread> server;
    std::vector<Signal> signals;

  private:
    std::unique_ptr<bus::Match> signalMatch_;
};

} // namespace standin::testing
