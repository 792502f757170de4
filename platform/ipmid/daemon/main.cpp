// The stand-in IPMI daemon: loads the providers and serves their commands on
// D-Bus, where the host's requests come through the KCS bridge.
#include "daemon/host_server.hpp"
#include "daemon/provider_api.hpp"
#include "daemon/provider_loader.hpp"
#include "ipmid_config.hpp"
#include "loop/error_report.hpp"
#include "loop/event_loop.hpp"

#include <signal.h>

#include <cstdio>
#include <exception>
#include <string_view>

namespace
{

constexpr auto usage = "usage: standin-ipmid [--providers DIR]\n";

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path providersDir = ipmid::defaultProvidersDir;
    if (argc == 3 && std::string_view(argv[1]) == "--providers")
    {
        providersDir = argv[2];
    }
    else if (argc != 1)
    {
        std::fputs(usage, stderr);
        return 2;
    }

    try
    {
        // Providers take the connection while they load, so it comes first.
        auto bus = bus::Bus::openDefault();
        ipmid::setProviderConnection(bus.get());
        ipmid::LoadedProviders providers(providersDir);

        loop::EventLoop loop;
        loop::ExitOnSignals exitOnSignals(loop, {SIGTERM, SIGINT});
        loop::BusAttachment attachment(loop, bus);
        ipmid::HostServer host(bus);
        bus.requestName(ipmid::hostServiceName);
        const int status = loop.run();
        if (status != 0)
        {
            // The loop ends with a failure only when the bus goes away.
            loop::reportError("system bus connection lost");
        }
        return status;
    }
    catch (const std::exception& e)
    {
        loop::reportError(e.what());
        return 1;
    }
}
