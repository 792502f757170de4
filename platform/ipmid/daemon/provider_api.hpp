#pragma once

// The daemon's side of the provider API: what providers registered and the
// connection they are handed. The API's two functions, ipmi_register_callback
// and ipmid_get_sd_bus_connection, are defined beside these and exported from
// the executable (provider_api.dynamic), as the BMC's daemon does.

#include "core/registry.hpp"

#include <systemd/sd-bus.h>

namespace ipmid
{

// Filled by ipmi_register_callback; read by the daemon to route requests.
const Registry& providerRegistry();

// The connection that ipmid_get_sd_bus_connection() hands to providers. Set
// before any provider loads; the caller keeps it alive while they run.
void setProviderConnection(sd_bus* bus);

} // namespace ipmid
