// The stand-in of a BMC's KCS bridge: serves the host's side of the channel
// (ipmitool's dummy-interface socket) and hands every request to the IPMI
// daemon over D-Bus.
#include "kcsbridge/dummy_socket_server.hpp"
#include "kcsbridge/host_forwarder.hpp"
#include "logging/journal.hpp"
#include "loop/error_report.hpp"
#include "loop/event_loop.hpp"

#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char**)
{
    if (argc != 1)
    {
        std::fputs("usage: standin-kcsbridge\n", stderr);
        return 2;
    }
    try
    {
        auto bus = bus::Bus::openDefault();
        loop::EventLoop loop;
        loop::ExitOnSignals exitOnSignals(loop, {SIGTERM, SIGINT});
        loop::BusAttachment attachment(loop, bus);
        kcsbridge::HostForwarder forwarder(bus);
        kcsbridge::DummySocketServer socket(loop, kcsbridge::dummySocketPath,
                                            forwarder);
        // Also opens the journal's socket while descriptors are free, so
        // that a report of their shortage still gets through.
        logging::log(logging::Priority::info,
                     std::string("serving ") + kcsbridge::dummySocketPath +
                         " for the host, handing requests to " +
                         kcsbridge::hostServiceName);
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
