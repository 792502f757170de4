#pragma once

#include "frame/settings.hpp"
#include "security/intrusion_action.hpp"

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

// Sets "Status" to `status` ("Set" through ipmi::dbus; the reply is only
// waited for). Returns 0 after the journal message "Intrusion Status is set"
// (INFO, INTRSTAT=<status>); -1 after "Error in setting Intrusion Status"
// (ERR, ERROR=<the bus error>) when the call fails. Throws bus::Error only
// when the call cannot be made.
int setIntrusionStatus(std::string status);

// As setIntrusionStatus() for "ClearRequest": "Intrusion Clear Req is set"
// (INFO, CLEARREQ=0 or 1) or "Error in setting Intrusion Clear Req" (ERR,
// ERROR=<the bus error>).
int setIntrusionClearReq(bool clearRequest);

} // namespace ipmi
