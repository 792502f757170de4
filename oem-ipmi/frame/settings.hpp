#pragma once

#include "bus/error.hpp"
#include "ipmid/api.hpp"

#include <map>
#include <string>
#include <variant>

namespace ipmi
{

// The BMC's settings service, called by its fixed name.
inline constexpr auto settingsService = "xyz.openbmc_project.Settings";

// A settings property as the handlers read it: a string, a boolean, or
// std::monostate for a value of any other type.
using SettingValue = std::variant<std::monostate, std::string, bool>;
using SettingsProperties = std::map<std::string, SettingValue>;

// Why a settings read that got an answer holds no properties.
enum class SettingsFault
{
    // The settings service answered the call with an error of its own.
    errorReply,
    // The answer is no property dictionary (a{sv}).
    unreadable,
};

// What a settings read gives a handler's decision.
using SettingsReply = std::variant<SettingsProperties, SettingsFault>;

inline bool isErrorReply(const SettingsReply& reply)
{
    const auto* fault = std::get_if<SettingsFault>(&reply);
    return fault != nullptr && *fault == SettingsFault::errorReply;
}

// Whether a failed settings call means that no settings object answered at
// all: no such service or object, no reply in time, or the connection lost
// (the error names ServiceUnknown, NameHasNoOwner, NoReply, Timeout,
// TimedOut, Disconnected, UnknownObject and UnknownInterface of
// org.freedesktop.DBus.Error). Such failures leave the handler; any other
// error is the service's own error reply, which the handler answers.
bool noSettingsObjectAnswered(const bus::Error& error);

// Reads every property of `interface` of the settings object at `path`:
// "GetAll" through ipmi::dbus, synchronously, with the default time-out.
// Returns the properties, SettingsFault::errorReply for the service's own
// error reply, or SettingsFault::unreadable for a reply of another shape.
//
// Throws bus::Error when the call cannot be made, and when it fails such
// that noSettingsObjectAnswered() holds.
SettingsReply readSettings(const std::string& path,
                           const std::string& interface);

// A settings read that a handler answers with 0xFF: the text of its one
// journal message at ERR.
struct SettingsFailure
{
    std::string message;

    bool operator==(const SettingsFailure&) const = default;
};

// Writes the failure's journal message at ERR and returns 0xFF. Never throws.
ipmi_ret_t reportSettingsFailure(const SettingsFailure& failure);

} // namespace ipmi
