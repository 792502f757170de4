#pragma once

// The daemon's side of the provider library: what providers registered and
// the connection they are handed. Providers never include this.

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
