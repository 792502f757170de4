#pragma once

#include "frame/settings.hpp"
#include "security/intrusion_action.hpp"

#include <optional>
#include <string>
#include <variant>

namespace ipmi
{

// The chassis intrusion settings object: "Status" (written here),
// "ClearRequest" (read here, reset here once carried out) and "Action"
// (read here).

struct IntrusionSettings
{
    bool clearRequest;
    IntrusionAction action;

    bool operator==(const IntrusionSettings&) const = default;
};

// The values of a settings read: "ClearRequest" must be a boolean and
// "Action" a string. An error reply fails with "GetAll method call error at
// Intrusion Status"; an unreadable reply, a missing property or one of
// another type with "Error while reading Intrusion properties". Other
// properties are not looked at. Throws std::invalid_argument for an "Action"
// text that convertActionFromString() does not know.
std::variant<IntrusionSettings, SettingsFailure>
interpretIntrusionSettings(const SettingsReply& reply);

// Reads the settings object (GetAll through ipmi::dbus) into the two
// outputs and returns 0; on a failure that interpretIntrusionSettings()
// names, writes its journal message at ERR and returns -1, and the outputs
// are not to be used. Throws as readSettings() and
// interpretIntrusionSettings() do.
int getClearReqAction(bool& clearRequest, IntrusionAction& action);

// What to write instead of `status` ("HardwareIntrusion", "Normal") after
// the settings service refused it: a service that types "Status" as the
// enumeration xyz.openbmc_project.Chassis.Intrusion.Status, as the BMC's
// own definitions do, refuses the plain name with
// xyz.openbmc_project.sdbusplus.Error.InvalidEnumString and takes the full
// one, "xyz.openbmc_project.Chassis.Intrusion.Status.<status>". None for any
// other refusal.
std::optional<std::string> typedStatusFallback(const std::string& status,
                                               const bus::Error& refusal);

// Sets "Status" to `status` ("Set" through ipmi::dbus; the reply is only
// waited for); when typedStatusFallback() names a value for the refusal, one
// more "Set" writes that value instead. Returns 0 after the journal message
// "Intrusion Status is set" (INFO, INTRSTAT=<the value written>); -1 after
// "Error in setting Intrusion Status" (ERR, ERROR=<the last call's bus
// error>) when the value cannot be set. Throws bus::Error only when a call
// cannot be made.
int setIntrusionStatus(std::string status);

// As setIntrusionStatus() for "ClearRequest": "Intrusion Clear Req is set"
// (INFO, CLEARREQ=0 or 1) or "Error in setting Intrusion Clear Req" (ERR,
// ERROR=<the bus error>).
int setIntrusionClearReq(bool clearRequest);

} // namespace ipmi
