/*
 * Implements the test control. Its methods queue injected errors and delays, register
 * enumerations, edit properties in the shared store and report the recorded calls. A bus filter
 * sees each incoming message before normal dispatch. For a method call, it records the call with
 * its arguments rendered as JSON, then consumes the first matching delay and the first matching
 * error. An injected error or a refused enumeration value is answered here and stops dispatch;
 * otherwise the call goes on. Each injection counts down per match and is dropped at zero. reset()
 * resets the services, then clears injections, enumerations and the record.
 */
#include "test_control.hpp"

#include "message_json.hpp"
#include "names.hpp"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <iostream>
#include <thread>

namespace standin
{

namespace
{

// Zero is refused because take() decrements before testing for zero: a zero count would wrap to
// the maximum and stay in effect almost indefinitely.
void requireCount(uint32_t count)
{
    if (count == 0)
    {
        throw bus::Error::reply(error::invalidArgs, "count must be at least 1");
    }
}

} // namespace

TestControl::TestControl(bus::Bus& bus, ObjectStore& store, Reset reset)
    : store_(store), resetServices_(std::move(reset)),
      control_(bus, path::testControl, interface::testControl),
      filter_(bus, [this](bus::Message& message) { return filter(message); })
{
    control_.addMethod("Reset",
                       std::function<void()>([this] { this->reset(); }));
    control_.addMethod(
        "InjectError",
        std::function<void(std::string, std::string, std::string, std::string,
                           uint32_t)>(
            [this](std::string interface, std::string member, std::string name,
                   std::string message, uint32_t count)
            {
                // No leading arguments, so the error matches every call of that interface and
                // member.
                injectError(std::move(interface), std::move(member), {},
                            std::move(name), std::move(message), count);
            }),
        {"interface", "member", "errorName", "errorMessage", "count"});
    control_.addMethod(
        "InjectPropertyError",
        std::function<void(std::string, std::string, std::string, std::string,
                           std::string, uint32_t)>(
            [this](std::string member, std::string propertyInterface,
                   std::string property, std::string name, std::string message,
                   uint32_t count)
            {
                // The leading arguments restrict the match to Get or Set calls whose first two
                // arguments are this interface and property; GetAll, with one argument, never
                // matches.
                injectError(interface::properties, std::move(member),
                            {std::move(propertyInterface), std::move(property)},
                            std::move(name), std::move(message), count);
            }),
        {"member", "propertyInterface", "property", "errorName", "errorMessage",
         "count"});
    control_.addMethod(
        "InjectDelay",
        std::function<void(std::string, std::string, uint32_t, uint32_t)>(
            [this](std::string interface, std::string member,
                   uint32_t milliseconds, uint32_t count)
            {
                requireCount(count);
                delays_.push_back({std::move(interface),
                                   std::move(member),
                                   {},
                                   count,
                                   std::chrono::milliseconds(milliseconds)});
            }),
        {"interface", "member", "milliseconds", "count"});
    control_.addMethod(
        "InjectEnumeration",
        std::function<void(std::string, std::string, std::vector<std::string>)>(
            [this](std::string propertyInterface, std::string property,
                   std::vector<std::string> values)
            {
                // A later call for the same property replaces the list; an empty list refuses
                // every string.
                enumerations_.insert_or_assign(
                    {std::move(propertyInterface), std::move(property)},
                    std::move(values));
            }),
        {"propertyInterface", "property", "values"});
    control_.addMethod("SetProperty",
                       std::function<void(bus::ObjectPath, std::string,
                                          std::string, WireValue)>(
                           [this](bus::ObjectPath path, std::string interface,
                                  std::string property, WireValue value) {
                               // The store throws bus::Error for a path, interface or property it
                               // cannot handle, and nothing changes then.
                               store_.setProperty(path.str, interface, property,
                                                  fromWire(value));
                           }),
                       {"path", "interface", "property", "value"});
    control_.addMethod(
        "RemoveProperty",
        std::function<void(bus::ObjectPath, std::string, std::string)>(
            [this](bus::ObjectPath path, std::string interface,
                   std::string property)
            { store_.removeProperty(path.str, interface, property); }),
        {"path", "interface", "property"});
    // Calls to this interface are never recorded, so asking for Calls does not show up in its own
    // answer.
    control_.addMethod(
        "Calls", std::function<std::vector<Call>()>([this] { return calls_; }),
        {}, {"calls"});
    control_.publish();
}

void TestControl::injectError(std::string interface, std::string member,
                              std::vector<std::string> leadingArguments,
                              std::string name, std::string message,
                              uint32_t count)
{
    requireCount(count);
    // An error name must follow D-Bus interface-name syntax, for example "xyz.Error.Failed"; a
    // single element such as "Failed" is refused.
    if (sd_bus_interface_name_is_valid(name.c_str()) <= 0)
    {
        throw bus::Error::reply(error::invalidArgs,
                                "Invalid error name '" + name + "'");
    }
    // Appended at the back, while take() scans from the front, so of two injections for the same
    // call the earlier one is used up first.
    errors_.push_back({std::move(interface),
                       std::move(member),
                       std::move(leadingArguments),
                       count,
                       {std::move(name), std::move(message)}});
}

bool TestControl::filter(bus::Message& message) noexcept
{
    try
    {
        // An exception while recording or matching, such as a JSON type error, is logged, and the
        // call is not answered here.
        return intercept(message);
    }
    catch (const std::exception& e)
    {
        // The call then goes on to its normal handling.
        std::cerr << "test control: " << e.what() << '\n';
        return false;
    }
}

bool TestControl::intercept(bus::Message& call)
{
    const auto interface = call.interface();
    // Signals and replies also reach the filter; only method calls are handled. Leaving the
    // control interface out keeps tests from delaying or failing their own control calls.
    if (call.type() != SD_BUS_MESSAGE_METHOD_CALL ||
        interface == interface::testControl || interface == interface::peer ||
        interface == interface::introspectable)
    {
        return false;
    }
    const auto member = call.member();
    const auto arguments = renderArguments(call);
    // Compact one-line JSON; invalid UTF-8 in a string is replaced rather than thrown.
    calls_.emplace_back(
        bus::ObjectPath{call.path()}, interface, member, call.signature(),
        arguments.dump(-1, ' ', false,
                       nlohmann::json::error_handler_t::replace));

    // The delay is taken before the error, so a call that matches both waits and then gets the
    // error reply, using up one count of each.
    if (auto delay = take(delays_, interface, member, arguments))
    {
        // A stand-in may block: the whole process waits, as a slow service
        // would keep its callers waiting.
        std::this_thread::sleep_for(*delay);
    }
    if (auto reply = take(errors_, interface, member, arguments))
    {
        call.replyError(reply->name, reply->message);
        return true;
    }
    // Checked only when no injected error matched, so an injected error takes precedence over the
    // enumeration check.
    if (namesNoValue(interface, member, arguments))
    {
        call.replyError(error::invalidEnumString,
                        error::invalidEnumStringMessage);
        return true;
    }
    return false;
}

bool TestControl::namesNoValue(const std::string& interface,
                               const std::string& member,
                               const nlohmann::ordered_json& arguments) const
{
    // Set(ssv): property interface, property, {"type": ..., "data": ...}.
    if (interface != interface::properties || member != "Set" ||
        arguments.size() != 3 || !arguments[0].is_string() ||
        !arguments[1].is_string())
    {
        return false;
    }
    const auto enumeration = enumerations_.find(
        {arguments[0].get<std::string>(), arguments[1].get<std::string>()});
    // A value of another type is refused by its signature, as it would be on
    // the BMC.
    const auto& value = arguments[2];
    // A missing "type" reads as empty, not "s", so such a value is let through.
    if (enumeration == enumerations_.end() || !value.is_object() ||
        value.value("type", "") != "s")
    {
        return false;
    }
    const auto& values = enumeration->second;
    // For example, with values {"A", "B"}, Set(iface, prop, {"type": "s", "data": "C"}) is refused
    // with InvalidEnumString, while "A" goes on to the store.
    return std::find(values.begin(), values.end(),
                     value.at("data").get<std::string>()) == values.end();
}

namespace
{

bool beginsWith(const nlohmann::ordered_json& arguments,
                const std::vector<std::string>& leading)
{
    if (arguments.size() < leading.size())
    {
        return false;
    }
    for (size_t i = 0; i < leading.size(); ++i)
    {
        // A JSON argument equals a string only when it is a JSON string with the same text, so a
        // numeric argument never matches.
        if (arguments[i] != leading[i])
        {
            return false;
        }
    }
    return true;
}

} // namespace

template <typename Effect>
std::optional<Effect> TestControl::take(Injections<Effect>& injections,
                                        const std::string& interface,
                                        const std::string& member,
                                        const nlohmann::ordered_json& arguments)
{
    for (auto it = injections.begin(); it != injections.end(); ++it)
    {
        if (it->interface == interface && it->member == member &&
            beginsWith(arguments, it->leadingArguments))
        {
            // The effect is copied before erase() invalidates the iterator.
            Effect effect = it->effect;
            // For example, count 2: the first match leaves 1 and the second removes the injection.
            if (--it->remaining == 0)
            {
                injections.erase(it);
            }
            return effect;
        }
    }
    return std::nullopt;
}

void TestControl::reset()
{
    resetServices_();
    calls_.clear();
    errors_.clear();
    delays_.clear();
    // After Reset, Set accepts any string again for properties that had an enumeration.
    enumerations_.clear();
}

} // namespace standin
