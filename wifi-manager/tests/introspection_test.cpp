// The live object's introspection matches the installed interface
// definition: members, signatures, argument names and access.
#include "auto_connect_store.hpp"
#include "fake_script.hpp"
#include "support/private_bus.hpp"
#include "wifi_manager.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <set>

namespace
{

using kelvo::wifi::AutoConnectStore;
using kelvo::wifi::ScriptRunner;
using kelvo::wifi::testing::FakeScript;
using kelvo::wifi::testing::TemporaryDirectory;

// The daemon serves its object at this path; only members of this interface are compared.
constexpr auto path = "/xyz/openbmc_project/kelvobmcwifimanager";
constexpr auto interface = "xyz.openbmc_project.Network.WifiManager";

// Collects each name="value" pair of one tag's attribute text into a map. A value runs up to the
// next double quote. A name seen twice keeps its last value.
std::map<std::string, std::string> attributes(const std::string& text)
{
    static const std::regex attribute(R"re((\w+)="([^"]*)")re");
    std::map<std::string, std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), attribute), end;
         it != end; ++it)
    {
        found[(*it)[1]] = (*it)[2];
    }
    return found;
}

// One line per member of `name` in the introspection XML `xml`, such as
// "method Connect in(s ssid,s key,b getIp) out()" or
// "property SSID s read". Annotations are left out.
std::set<std::string> describeInterface(const std::string& xml,
                                        const std::string& name)
{
    // Comments are removed first, so a tag inside a commented-out block is not read as a member.
    static const std::regex comment(R"(<!--[\s\S]*?-->)");
    // Group 1 is "/" for a closing tag, group 2 is the element name and group 3 is the attribute
    // text. A trailing "/>" is matched but not captured, which is why the method branch checks the
    // whole match.
    static const std::regex tag(R"(<(/?)(\w+)([^>]*?)/?>)");
    const std::string text = std::regex_replace(xml, comment, "");

    std::set<std::string> members;
    bool inside = false;
    std::string method, in, out;
    for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end;
         ++it)
    {
        const bool closing = (*it)[1] == "/";
        const std::string element = (*it)[2];
        auto attrs = attributes((*it)[3]);
        if (element == "interface")
        {
            // True only between the opening and closing tags of the interface named `name`. Every
            // other element outside that span is skipped by the next branch.
            inside = !closing && attrs["name"] == name;
        }
        else if (!inside)
        {
            continue;
        }
        else if (element == "method" && !closing)
        {
            method = attrs["name"];
            in.clear();
            out.clear();
            // A self-closing method has no args and no closing tag, so it is recorded at once.
            // Otherwise it is recorded at </method>, with the args gathered in between.
            if ((*it)[0].str().ends_with("/>"))
            {
                members.insert("method " + method + " in() out()");
            }
        }
        else if (element == "method")
        {
            members.insert("method " + method + " in(" + in + ") out(" + out +
                           ")");
        }
        else if (element == "arg" && !closing)
        {
            // An arg with no direction counts as input. For example, <arg type="s" name="ssid"/>
            // then <arg type="s" name="key"/> build "s ssid,s key". An unnamed arg gives just its
            // type.
            auto& list = attrs["direction"] == "out" ? out : in;
            list += (list.empty() ? "" : ",") + attrs["type"] +
                    (attrs["name"].empty() ? "" : " " + attrs["name"]);
        }
        else if ((element == "property" || element == "signal") && !closing)
        {
            // Properties and signals each become one line from their opening tag. A signal has no
            // type or access, so those parts are empty.
            members.insert(element + " " + attrs["name"] + " " + attrs["type"] +
                           " " + attrs["access"]);
        }
    }
    return members;
}

TEST(IntrospectionTest, TheLiveObjectMatchesTheInterfaceDefinition)
{
    std::ifstream file(WIFI_INTERFACE_XML);
    ASSERT_TRUE(file) << WIFI_INTERFACE_XML;
    // Reads the whole file into one string.
    const std::string definition{std::istreambuf_iterator<char>(file), {}};

    FakeScript fake;
    TemporaryDirectory state;
    testing_support::PrivateBusDaemon daemon;
    // The object runs on a private bus with the fake script and an empty state directory, so the
    // system bus plays no part.
    testing_support::ServingThread server(
        daemon.address(),
        [&](bus::Bus& bus)
        {
            return std::make_shared<phosphor::network::WifiManager>(
                bus, path, ScriptRunner(fake.path()),
                AutoConnectStore(state.path()));
        });
    auto client = daemon.connect();
    auto request = client.newMethodCall(server.name(), path,
                                        "org.freedesktop.DBus.Introspectable",
                                        "Introspect");
    const auto live = client.call(request).read<std::string>();

    // Pinning the definition to a fixed list first means a change to the XML fails here, even when
    // the live object changed along with it.
    const auto expected = describeInterface(definition, interface);
    EXPECT_EQ(expected, (std::set<std::string>{
                            "method Scan in() out(as)",
                            "method Disconnect in() out()",
                            "method Connect in(s ssid,s key,b getIp) out()",
                            "method GetIp in() out()",
                            "property AutoConnect b readwrite",
                            "property SSID s read",
                            "property Status b read",
                        }));
    // On a mismatch the raw live XML is printed for comparison.
    EXPECT_EQ(describeInterface(live, interface), expected) << live;
}

} // namespace
