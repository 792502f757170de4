/*
 * Dispatches a command through the providers' registry and hands any handler failure text to
 * loop::reportError before returning the outcome unchanged.
 */
#include "daemon/command_runner.hpp"

#include "daemon/provider_api.hpp"
#include "loop/error_report.hpp"

namespace ipmid
{

Outcome runCommand(ipmi_netfn_t netfn, ipmi_cmd_t cmd,
                   std::span<const uint8_t> request, CommandPrivilege privilege)
{
    Outcome outcome =
        dispatch(providerRegistry(), netfn, cmd, request, privilege);
    if (!outcome.failure.empty())
    {
        loop::reportError(outcome.failure);
    }
    return outcome;
}

} // namespace ipmid
