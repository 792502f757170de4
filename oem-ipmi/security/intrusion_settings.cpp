/*
 * Reads and writes the chassis intrusion settings object over ipmi::dbus.
 * interpretIntrusionSettings() turns a GetAll reply into the two values the handlers need or into
 * a named failure, and getClearReqAction() wraps it with the read and the journal message. Both
 * setters go through setIntrusionProperty(), which returns a failed Set as a bus::Error instead of
 * throwing it. That lets setIntrusionStatus() inspect the error's name and retry once with the
 * enumeration's full name.
 */
#include "security/intrusion_settings.hpp"

#include "frame/dbus.hpp"
#include "logging/journal.hpp"

#include <optional>

namespace ipmi
{

namespace
{

constexpr auto intrusionPath = "/xyz/openbmc_project/Chassis/Intrusion";
constexpr auto intrusionInterface = "xyz.openbmc_project.Chassis.Intrusion";
constexpr auto invalidEnumString =
    "xyz.openbmc_project.sdbusplus.Error.InvalidEnumString";
// Prefix joined to a plain status: "Normal" becomes
// "xyz.openbmc_project.Chassis.Intrusion.Status.Normal".
constexpr auto statusEnumeration =
    "xyz.openbmc_project.Chassis.Intrusion.Status.";

// Sends "Set" of one intrusion property. Returns the failure of the call;
// throws bus::Error when the call cannot be made.
template <typename T>
std::optional<bus::Error> setIntrusionProperty(const std::string& property,
                                               const T& value)
{
    auto call = dbus.newMethodCall(settingsService, intrusionPath,
                                   "org.freedesktop.DBus.Properties", "Set");
    // The value is wrapped in a one-alternative variant so that it goes out as a D-Bus variant of
    // T's type, which Properties.Set takes.
    call.append(std::string(intrusionInterface), property,
                std::variant<T>(value));
    try
    {
        dbus.callNoReply(call);
    }
    catch (const bus::Error& e)
    {
        // Only a failure of the call itself is caught; building the call above may still throw to
        // the caller.
        return e;
    }
    return std::nullopt;
}

} // namespace

std::variant<IntrusionSettings, SettingsFailure>
interpretIntrusionSettings(const SettingsReply& reply)
{
    if (isErrorReply(reply))
    {
        return SettingsFailure{"GetAll method call error at Intrusion Status"};
    }
    const SettingsFailure unreadable{
        "Error while reading Intrusion properties"};
    const auto* properties = std::get_if<SettingsProperties>(&reply);
    if (properties == nullptr)
    {
        return unreadable;
    }
    const auto clearRequest = properties->find("ClearRequest");
    const auto action = properties->find("Action");
    // Both properties are checked before either is used, so a reply with one good and one missing
    // property fails as a whole.
    if (clearRequest == properties->end() || action == properties->end() ||
        !std::holds_alternative<bool>(clearRequest->second) ||
        !std::holds_alternative<std::string>(action->second))
    {
        return unreadable;
    }
    return IntrusionSettings{
        std::get<bool>(clearRequest->second),
        convertActionFromString(std::get<std::string>(action->second))};
}

int getClearReqAction(bool& clearRequest, IntrusionAction& action)
{
    const auto settings = interpretIntrusionSettings(
        readSettings(intrusionPath, intrusionInterface));
    if (const auto* failure = std::get_if<SettingsFailure>(&settings))
    {
        logging::log(logging::Priority::err, failure->message);
        return -1;
    }
    clearRequest = std::get<IntrusionSettings>(settings).clearRequest;
    action = std::get<IntrusionSettings>(settings).action;
    return 0;
}

std::optional<std::string> typedStatusFallback(const std::string& status,
                                               const bus::Error& refusal)
{
    // Any other error name means the plain value was refused for another reason, so no retry is
    // made.
    if (refusal.name() != invalidEnumString)
    {
        return std::nullopt;
    }
    return statusEnumeration + status;
}

int setIntrusionStatus(std::string status)
{
    auto failure = setIntrusionProperty("Status", status);
    if (failure)
    {
        // A single retry: if the full name is refused too, that second error is the one logged
        // below.
        if (auto typed = typedStatusFallback(status, *failure))
        {
            status = std::move(*typed);
            failure = setIntrusionProperty("Status", status);
        }
    }
    if (failure)
    {
        logging::log(logging::Priority::err,
                     "Error in setting Intrusion Status",
                     logging::Field{"ERROR", failure->what()});
        return -1;
    }
    // INTRSTAT records the value actually written, which is the full name when the retry
    // succeeded.
    logging::log(logging::Priority::info, "Intrusion Status is set",
                 logging::Field{"INTRSTAT", status});
    return 0;
}

int setIntrusionClearReq(bool clearRequest)
{
    if (const auto failure = setIntrusionProperty("ClearRequest", clearRequest))
    {
        logging::log(logging::Priority::err,
                     "Error in setting Intrusion Clear Req",
                     logging::Field{"ERROR", failure->what()});
        return -1;
    }
    logging::log(logging::Priority::info, "Intrusion Clear Req is set",
                 logging::Field{"CLEARREQ", clearRequest ? "1" : "0"});
    return 0;
}

} // namespace ipmi
