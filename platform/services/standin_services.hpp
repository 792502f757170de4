#pragma once

#include "bus/bus.hpp"
#include "inventory_manager.hpp"
#include "logging_service.hpp"
#include "object_mapper.hpp"
#include "object_store.hpp"
#include "seed.hpp"
#include "systemd_manager.hpp"
#include "test_control.hpp"

#include <optional>
#include <string>

namespace standin
{

// All stand-in platform services on one connection: settings (object manager
// at /), inventory manager and logging (object managers at their roots),
// object mapper, systemd manager, chassis state, and the test control. They
// start from `seed` and return to it on the control's Reset. Serving the
// connection is the caller's.
class StandinServices
{
  public:
    // Throws bus::Error when an object cannot be registered.
    StandinServices(bus::Bus& bus, Seed seed);
    StandinServices(const StandinServices&) = delete;
    StandinServices& operator=(const StandinServices&) = delete;

    // Requests the six well-known names of the services on `bus`; throws
    // bus::Error ("sd_bus_request_name") when one cannot be had.
    static void requestNames(bus::Bus& bus);

  private:
    std::optional<ObjectEntry> describe(const std::string& path) const;
    void reset();

    Seed seed_;
    bus::ObjectManager rootManager_;
    bus::ObjectManager inventoryObjects_;
    bus::ObjectManager loggingObjects_;
    ObjectStore store_;
    InventoryManager inventory_;
    LoggingService logging_;
    SystemdManager systemd_;
    ObjectMapper mapper_;
    TestControl control_;
};

} // namespace standin
