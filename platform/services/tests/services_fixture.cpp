/*
 * Implements the ServicesTest fixture and its JSON test seed. SetUp parses `seed`, starts
 * StandinServices on a serving thread connected to the private daemon, and subscribes the client
 * to every signal from the server's bus name. It then drops whatever start-up produced, so
 * `signals` holds only what a test causes. The helpers wrap Properties calls, the inventory Notify
 * call and the test control interface. waitForSignals reads `signals`, which the match callback
 * fills whenever the client processes messages.
 */
#include "services_fixture.hpp"

#include "seed.hpp"
#include "standin_services.hpp"

#include <tuple>

namespace standin::testing
{

// The seed has no chassis section, so the chassis keeps its parseSeed default, as the seed tests
// show for an empty seed.
nlohmann::json testSeed()
{
    auto typed = [](const std::string& type, const nlohmann::json& value) {
        return nlohmann::json{{"type", type}, {"value", value}};
    };
    return {
        {"settings",
         {{tpmPath, {{tpmInterface, {{"TPMEnable", typed("b", false)}}}}},
          {intrusionPath,
           {{intrusionInterface,
             {{"Status", typed("s", "Normal")},
              {"ClearRequest", typed("b", false)},
              {"Action",
               typed(
                   "s",
                   "xyz.openbmc_project.Chassis.Intrusion.Action.Ignore")}}}}},
          {wifiPath,
           {{wifiInterface,
             {{"Key", typed("s", "secret-key")},
              {"SSID", typed("s", "Lab")},
              {"Security", typed("s", "WPA2")}}}}}}},
        {"units", {hardPowerOffTarget, hostStartTarget}},
    };
}

void ServicesTest::SetUp()
{
    // Parsing on the test thread means a malformed seed throws from SetUp itself. The lambda
    // captures `parsed` by value, so the server thread keeps its own copy.
    auto parsed = parseSeed(seed);
    server = std::make_unique<testing_support::ServingThread>(
        daemon.address(),
        [parsed](bus::Bus& bus)
        {
            auto services = std::make_shared<StandinServices>(bus, parsed);
            // The services object is built before the names are requested.
            StandinServices::requestNames(bus);
            return services;
        });
    // The match needs `server->name()`, so it can only be added once the serving thread exists.
    // Filtering on sender keeps out signals from the daemon itself.
    signalMatch_ = std::make_unique<bus::Match>(
        client, "type='signal',sender='" + server->name() + "'",
        [this](bus::Message& m) {
            // The message is stored with its body unread so each test can read it with its own
            // types.
            signals.push_back({m.path(), m.interface(), m.member(), m});
        });
    // A round trip drains what the start-up announced; tests see only the
    // signals of their own actions.
    call(service::settings, path::testControl, interface::peer, "Ping");
    // Each pass hands any queued signals to the match callback; the loop ends on the first pass
    // that processes nothing.
    while (client.processDiscard() > 0)
    {
    }
    signals.clear();
}

PropertyMap ServicesTest::getAll(const std::string& service,
                                 const std::string& path,
                                 const std::string& interface)
{
    // GetAll replies with a{sv}. Reading into WireValue turns a value of an unknown type into
    // std::monostate rather than failing the read.
    return call(service, path, interface::properties, "GetAll", interface)
        .read<PropertyMap>();
}

WireValue ServicesTest::get(const std::string& service, const std::string& path,
                            const std::string& interface,
                            const std::string& property)
{
    return call(service, path, interface::properties, "Get", interface,
                property)
        .read<WireValue>();
}

void ServicesTest::notify(const ObjectMap& objects)
{
    call(service::inventory, path::inventoryRoot, interface::inventoryManager,
         "Notify", objects);
}

// Each Calls record holds the arguments as JSON text. That text is parsed here so tests can
// compare structures, and text that does not parse throws.
std::vector<nlohmann::json> ServicesTest::calls()
{
    using Call = std::tuple<bus::ObjectPath, std::string, std::string,
                            std::string, std::string>;
    std::vector<nlohmann::json> parsed;
    for (const auto& [path, interface, member, signature, arguments] :
         control("Calls").read<std::vector<Call>>())
    {
        parsed.push_back({{"path", path.str},
                          {"interface", interface},
                          {"member", member},
                          {"signature", signature},
                          {"args", nlohmann::json::parse(arguments)}});
    }
    return parsed;
}

std::vector<Signal> ServicesTest::waitForSignals(const std::string& path,
                                                 const std::string& member,
                                                 size_t count)
{
    std::vector<Signal> matching;
    testing_support::waitUntil(client,
                               [&]
                               {
                                   matching.clear();
                                   for (const auto& signal : signals)
                                   {
                                       if (signal.path == path &&
                                           signal.member == member)
                                       {
                                           matching.push_back(signal);
                                       }
                                   }
                                   return matching.size() >= count;
                               });
    return matching;
}

} // namespace standin::testing
