// A stand-in of phosphor-networkd for the tests of the Wi-Fi script: owns
// xyz.openbmc_project.Network and serves, at OBJECT-PATH, the property DHCP4
// of xyz.openbmc_project.Network.EthernetInterface. Each write of it prints
// "OBJECT-PATH DHCP4 VALUE" on stdout; with --refuse, each write is answered
// with xyz.openbmc_project.Common.Error.NotAllowed and changes nothing.
//   networkd-standin OBJECT-PATH [--refuse]
#include "bus/bus.hpp"
#include "bus/server.hpp"

#include <functional>
#include <iostream>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    const bool refuse = argc == 3 && std::string_view(argv[2]) == "--refuse";
    if (argc != 2 && !refuse)
    {
        std::cerr << "usage: networkd-standin OBJECT-PATH [--refuse]\n";
        return 2;
    }
    const std::string path = argv[1];

    try
    {
        auto bus = bus::Bus::openDefault();
        bool dhcp4 = false;
        bus::Interface ethernet(
            bus, path, "xyz.openbmc_project.Network.EthernetInterface");
        ethernet.addProperty<bool>(
            "DHCP4", std::function<bool()>([&] { return dhcp4; }),
            std::function<void(bool)>(
                [&](bool value)
                {
                    std::cout << path << " DHCP4 " << std::boolalpha << value
                              << std::endl;
                    if (refuse)
                    {
                        throw bus::Error::reply(
                            "xyz.openbmc_project.Common.Error.NotAllowed",
                            "DHCP is not allowed on this interface");
                    }
                    dhcp4 = value;
                }));
        ethernet.publish();
        bus.requestName("xyz.openbmc_project.Network");
        bus::serveForever(bus);
    }
    catch (const std::exception& e)
    {
        std::cerr << "networkd-standin: " << e.what() << '\n';
        return 1;
    }
}
