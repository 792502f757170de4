#include "daemon/provider_api.hpp"

#include "ipmid/api.hpp"

namespace ipmid
{

namespace
{

// The one command table and connection of the process, as the provider API
// requires: providers reach them through free functions.
Registry& registry()
{
    static Registry instance;
    return instance;
}

sd_bus* providerConnection = nullptr;

} // namespace

const Registry& providerRegistry()
{
    return registry();
}

void setProviderConnection(sd_bus* bus)
{
    providerConnection = bus;
}

} // namespace ipmid

void ipmi_register_callback(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                            ipmi_context_t context, ipmid_callback_t handler,
                            ipmi_cmd_privilege_t privilege)
{
    ipmid::registry().add(netfn, cmd, {handler, context, privilege});
}

sd_bus* ipmid_get_sd_bus_connection()
{
    return ipmid::providerConnection;
}
