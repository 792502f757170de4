#pragma once

#include "bus/bus.hpp"
#include "kcsbridge/dummy_wire.hpp"

#include <chrono>
#include <string_view>

namespace kcsbridge
{

constexpr auto hostServiceName = "xyz.openbmc_project.Ipmi.Host";
constexpr auto hostObjectPath = "/xyz/openbmc_project/Ipmi";
constexpr auto hostInterfaceName = "xyz.openbmc_project.Ipmi.Server";

// How long a request may wait for the IPMI daemon's answer. Longer than the
// daemon's own D-Bus calls may take (25 s each), so that a handler whose
// service is late still gives its own answer.
constexpr std::chrono::seconds answerTimeLimit{30};

// The completion code that the host gets when the IPMI daemon answers with
// the D-Bus error `name`: the IPMI meaning of the errors that carry one,
// 0xFF (unspecified) for every other.
uint8_t completionCodeOf(std::string_view name);

// Hands host requests to whichever process owns the IPMI daemon's name, as a
// BMC's KCS bridge does: the method "execute" (netfn, lun, cmd, data, and the
// empty options of the system interface), without waiting for the answer.
class HostForwarder
{
  public:
    explicit HostForwarder(bus::Bus& bus) : bus_(bus) {}

    // Sends `request`; `callback` gets the reply (or the error standing for
    // one: no answer within the time limit, no daemon) with `userdata`,
    // unless the returned slot is released first. Throws bus::Error when the
    // call cannot be sent.
    bus::Slot forward(const dummy::Request& request,
                      sd_bus_message_handler_t callback, void* userdata);

    // The host's response to `request` from the daemon's `reply`: the
    // daemon's struct as it is, or the completion code of an error reply,
    // reported.
    static dummy::Response responseTo(const dummy::Request& request,
                                      sd_bus_message* reply);

  private:
    bus::Bus& bus_;
};

} // namespace kcsbridge
