// The stand-in platform services: settings, inventory manager, logging,
// object mapper, systemd manager and chassis state on one system-bus
// connection, seeded from a JSON file.
#include "bus/bus.hpp"
#include "seed.hpp"
#include "standin_services.hpp"

#include <iostream>
#include <string_view>

int main(int argc, char** argv)
{
    standin::Seed seed = standin::parseSeed(nlohmann::json::object());
    for (int i = 1; i < argc; ++i)
    {
        if (std::string_view(argv[i]) == "--seed" && i + 1 < argc)
        {
            try
            {
                seed = standin::loadSeed(argv[++i]);
            }
            catch (const std::exception& e)
            {
                std::cerr << "standin-services: " << e.what() << '\n';
                return 1;
            }
            continue;
        }
        std::cerr << "usage: standin-services [--seed FILE]\n";
        return 2;
    }

    try
    {
        auto bus = bus::Bus::openDefault();
        standin::StandinServices services(bus, std::move(seed));
        standin::StandinServices::requestNames(bus);
        bus::serveForever(bus);
    }
    catch (const std::exception& e)
    {
        std::cerr << "standin-services: " << e.what() << '\n';
        return 1;
    }
}
