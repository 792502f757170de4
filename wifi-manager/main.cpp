// kelvo_bmc_wifi_manager: serves the Wi-Fi manager object on the system bus.
#include "auto_connect_store.hpp"
#include "bus/bus.hpp"
#include "own_path_listing.hpp"
#include "script_runner.hpp"
#include "wifi_config.hpp"
#include "wifi_manager.hpp"

#include <cstdio>
#include <exception>
#include <malloc.h>

int main()
{
    namespace config = kelvo::wifi::config;
    // Large blocks, such as a long Scan reply, always come from mmap: they
    // grow without copies and go back to the system once freed, instead of
    // raising glibc's threshold and staying in the heap after a burst.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    try
    {
        auto bus = bus::Bus::openDefault();
        // Finishes the connection's handshake before the announcement runs
        // the status script: the bus drops a connection that is still
        // unauthenticated after its time-out, however slow the script is.
        bus.uniqueName();
        bus::ObjectManager objectManager(bus, config::objectPath);
        // Announces itself, creates the state directory, restores the
        // auto-connect flag.
        phosphor::network::WifiManager manager(
            bus, config::objectPath,
            kelvo::wifi::ScriptRunner(config::scriptPath),
            kelvo::wifi::AutoConnectStore(config::stateDirectory));
        // sd-bus would leave the object at the manager's own path out of
        // GetManagedObjects.
        kelvo::wifi::OwnPathListing listing(
            bus, config::objectPath,
            [&]
            {
                return kelvo::wifi::OwnPathListing::Interfaces{
                    {manager.interfaceName, manager.properties()}};
            });
        bus.requestName(config::busName);
        bus::serveForever(bus);
    }
    catch (const std::exception& e)
    {
        // stdio rather than iostreams: nothing else here needs their
        // start-up cost.
        std::fprintf(stderr, "kelvo_bmc_wifi_manager: %s\n", e.what());
        return 1;
    }
}
