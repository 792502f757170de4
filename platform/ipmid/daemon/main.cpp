// The stand-in IPMI daemon: loads the providers and serves their commands on
// D-Bus and on ipmitool's dummy-interface socket.
#include "daemon/dummy_socket_server.hpp"
#include "daemon/error_report.hpp"
#include "daemon/event_loop.hpp"
#include "daemon/host_server.hpp"
#include "daemon/provider_api.hpp"
#include "daemon/provider_loader.hpp"
#include "ipmid_config.hpp"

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

        ipmid::EventLoop loop;
        ipmid::ExitOnSignals exitOnSignals(loop, {SIGTERM, SIGINT});
        ipmid::BusAttachment attachment(loop, bus);
        ipmid::HostServer host(bus);
        bus.requestName(ipmid::hostServiceName);
        ipmid::DummySocketServer dummySocket(loop, ipmid::dummySocketPath);
        const int status = loop.run();
        if (status != 0)
        {
            // The loop ends with a failure only when the bus goes away.
            ipmid::reportError("system bus connection lost");
        }
        return status;
    }
    catch (const std::exception& e)
    {
        ipmid::reportError(e.what());
        return 1;
    }
}
