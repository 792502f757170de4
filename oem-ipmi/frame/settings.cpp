/*
 * Reads settings objects over D-Bus and sorts their failures. GetAll through ipmi::dbus gives back
 * either the properties or a SettingsFault. Failures that mean no object answered are thrown on
 * instead, so the handler leaves. noSettingsObjectAnswered decides this by the D-Bus error name,
 * and reportSettingsFailure turns a handler's failure into one ERR line and 0xFF.
 */
#include "frame/settings.hpp"

#include "frame/completion_codes.hpp"
#include "frame/dbus.hpp"
#include "logging/journal.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace ipmi
{

namespace
{

constexpr std::array<std::string_view, 8> noAnswerErrors{
    "org.freedesktop.DBus.Error.ServiceUnknown",
    "org.freedesktop.DBus.Error.NameHasNoOwner",
    "org.freedesktop.DBus.Error.NoReply",
    "org.freedesktop.DBus.Error.Timeout",
    "org.freedesktop.DBus.Error.TimedOut",
    "org.freedesktop.DBus.Error.Disconnected",
    "org.freedesktop.DBus.Error.UnknownObject",
    "org.freedesktop.DBus.Error.UnknownInterface",
};

} // namespace

bool noSettingsObjectAnswered(const bus::Error& error)
{
    // The match is on the exact name; an error whose name is not listed counts as the service's
    // own error reply.
    return std::ranges::find(noAnswerErrors, error.name()) !=
           noAnswerErrors.end();
}

SettingsReply readSettings(const std::string& path,
                           const std::string& interface)
{
    // The call is made outside the try, so a failure to build it leaves as bus::Error.
    auto call = dbus.newMethodCall(settingsService, path,
                                   "org.freedesktop.DBus.Properties", "GetAll");
    call.append(interface);
    bus::Message reply;
    try
    {
        reply = dbus.call(call);
    }
    catch (const bus::Error& e)
    {
        if (noSettingsObjectAnswered(e))
        {
            // The error is thrown on unchanged, so the handler leaves with the original error
            // name.
            throw;
        }
        return SettingsFault::errorReply;
    }
    try
    {
        // A failure to read the reply's body is answered as unreadable, not thrown.
        return reply.read<SettingsProperties>();
    }
    catch (const bus::Error&)
    {
        return SettingsFault::unreadable;
    }
}

ipmi_ret_t reportSettingsFailure(const SettingsFailure& failure)
{
    logging::log(logging::Priority::err, failure.message);
    return ccOperationFailed;
}

} // namespace ipmi
