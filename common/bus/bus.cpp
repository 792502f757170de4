/*
 * Wraps the sd-bus C library in owning handles: Bus for a connection, Slot for a registration, and
 * the Message and Error types from its headers. Every sd-bus call that can fail goes through
 * check() or callOrThrow(), so failures surface as bus::Error. Match and Filter register a static
 * trampoline with `this` as userdata, and their Slot undoes the registration when they die.
 * serveForever() drives a connection by alternating processDiscard() and wait() until processing
 * fails.
 */
#include "bus/bus.hpp"

#include <vector>

namespace bus
{

namespace
{

// Builds an sd-bus string list (NULL-terminated) over `strings`.
std::vector<char*> stringList(const std::vector<std::string>& strings)
{
    // The pointers are borrowed from `strings`, so the list is valid only while that vector lives
    // unchanged; each caller passes it straight into one sd-bus emit call.
    std::vector<char*> list;
    list.reserve(strings.size() + 1);
    for (const auto& s : strings)
    {
        list.push_back(const_cast<char*>(s.c_str()));
    }
    list.push_back(nullptr);
    return list;
}

} // namespace

Bus::~Bus()
{
    // The opener flushes queued outgoing messages and closes the connection; a handle made by
    // reference() only drops its count, so the real owner's connection stays open.
    if (opener_)
    {
        sd_bus_flush_close_unref(bus_);
    }
    else
    {
        sd_bus_unref(bus_);
    }
}

Bus Bus::openDefault()
{
    sd_bus* bus = nullptr;
    check(sd_bus_default(&bus), "sd_bus_default");
    return Bus(bus, true);
}

Bus Bus::openSystem()
{
    sd_bus* bus = nullptr;
    check(sd_bus_open_system(&bus), "sd_bus_open_system");
    return Bus(bus, true);
}

Bus Bus::openAddress(const std::string& address)
{
    sd_bus* bus = nullptr;
    check(sd_bus_new(&bus), "sd_bus_new");
    // Adopted before the remaining steps, so a throw from set_address, set_bus_client or start
    // releases the new connection through ~Bus.
    Bus owned(bus, true);
    check(sd_bus_set_address(bus, address.c_str()), "sd_bus_set_address");
    // Marks the connection as a bus client, so starting it performs the Hello exchange and
    // receives a unique name.
    check(sd_bus_set_bus_client(bus, 1), "sd_bus_set_bus_client");
    check(sd_bus_start(bus), "sd_bus_start");
    return owned;
}

Bus Bus::reference(sd_bus* bus)
{
    // sd_bus_ref adds this handle's own count, and opener false keeps ~Bus from closing a
    // connection it did not open.
    return Bus(sd_bus_ref(bus), false);
}

std::string Bus::uniqueName() const
{
    const char* name = nullptr;
    check(sd_bus_get_unique_name(bus_, &name), "sd_bus_get_unique_name");
    // The name belongs to the connection; returning it copies it into the std::string.
    return name;
}

Message Bus::newMethodCall(const std::string& service, const std::string& path,
                           const std::string& interface,
                           const std::string& method)
{
    sd_bus_message* message = nullptr;
    check(sd_bus_message_new_method_call(bus_, &message, service.c_str(),
                                         path.c_str(), interface.c_str(),
                                         method.c_str()),
          "sd_bus_message_new_method_call");
    return Message::adopt(message);
}

namespace
{

Message callOrThrow(sd_bus* bus, Message& call, const char* text)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // A timeout of 0 uses the connection's method-call timeout (see setMethodCallTimeout).
    int r = sd_bus_call(bus, call.get(), 0, &error, &reply);
    if (r < 0)
    {
        // Error copies the name and message out of `error` before it is freed, so throwing
        // afterwards loses nothing.
        Error failure(text, error, r);
        sd_bus_error_free(&error);
        throw failure;
    }
    return Message::adopt(reply);
}

} // namespace

Message Bus::call(Message& call)
{
    return callOrThrow(bus_, call, "sd_bus_call");
}

void Bus::callNoReply(Message& call)
{
    // Still blocks for the reply; the returned Message is dropped at once.
    callOrThrow(bus_, call, "sd_bus_call noreply");
}

void Bus::send(Message& message)
{
    check(sd_bus_send(bus_, message.get(), nullptr), "sd_bus_send");
}

void Bus::setMethodCallTimeout(std::chrono::microseconds timeout)
{
    check(sd_bus_set_method_call_timeout(
              bus_, static_cast<uint64_t>(timeout.count())),
          "sd_bus_set_method_call_timeout");
}

void Bus::requestName(const std::string& name)
{
    check(sd_bus_request_name(bus_, name.c_str(), 0), "sd_bus_request_name");
}

int Bus::processDiscard()
{
    // Passing nullptr for the returned message makes sd-bus drop any message this step would hand
    // back.
    return sd_bus_process(bus_, nullptr);
}

void Bus::wait(std::optional<std::chrono::microseconds> timeout)
{
    uint64_t usec =
        timeout ? static_cast<uint64_t>(timeout->count()) : UINT64_MAX;
    check(sd_bus_wait(bus_, usec), "sd_bus_wait");
}

void Bus::emitPropertiesChanged(const std::string& path,
                                const std::string& interface,
                                const std::vector<std::string>& properties)
{
    auto names = stringList(properties);
    check(sd_bus_emit_properties_changed_strv(bus_, path.c_str(),
                                              interface.c_str(), names.data()),
          "sd_bus_emit_properties_changed_strv");
}

void Bus::emitObjectAdded(const std::string& path)
{
    check(sd_bus_emit_object_added(bus_, path.c_str()),
          "sd_bus_emit_object_added");
}

void Bus::emitInterfacesAdded(const std::string& path,
                              const std::vector<std::string>& interfaces)
{
    auto names = stringList(interfaces);
    check(sd_bus_emit_interfaces_added_strv(bus_, path.c_str(), names.data()),
          "sd_bus_emit_interfaces_added_strv");
}

void Bus::emitInterfacesRemoved(const std::string& path,
                                const std::vector<std::string>& interfaces)
{
    auto names = stringList(interfaces);
    check(sd_bus_emit_interfaces_removed_strv(bus_, path.c_str(), names.data()),
          "sd_bus_emit_interfaces_removed_strv");
}

ObjectManager::ObjectManager(Bus& bus, const std::string& path)
{
    sd_bus_slot* slot = nullptr;
    check(sd_bus_add_object_manager(bus.get(), &slot, path.c_str()),
          "sd_bus_add_object_manager");
    // The object manager stays registered while slot_ lives, that is, for this object's lifetime.
    slot_ = Slot::adopt(slot);
}

Match::Match(Bus& bus, const std::string& rule, Callback callback)
    : callback_(std::move(callback))
{
    sd_bus_slot* slot = nullptr;
    // `this` is the userdata the trampoline casts back, so a Match must stay at one address while
    // registered; copying is deleted.
    check(sd_bus_add_match(bus.get(), &slot, rule.c_str(), &Match::onMessage,
                           this),
          "sd_bus_add_match");
    slot_ = Slot::adopt(slot);
}

int Match::onMessage(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Message wrapped(message);
    static_cast<Match*>(userdata)->callback_(wrapped);
    // Returning 0 lets every other handler still see the message.
    return 0;
}

Filter::Filter(Bus& bus, Callback callback) : callback_(std::move(callback))
{
    sd_bus_slot* slot = nullptr;
    check(sd_bus_add_filter(bus.get(), &slot, &Filter::onMessage, this),
          "sd_bus_add_filter");
    slot_ = Slot::adopt(slot);
}

int Filter::onMessage(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    Message wrapped(message);
    // 1 tells sd-bus the message is handled and stops its dispatch; 0 passes it on.
    return static_cast<Filter*>(userdata)->callback_(wrapped) ? 1 : 0;
}

void serveForever(Bus& bus)
{
    int r = 0;
    while ((r = bus.processDiscard()) >= 0)
    {
        // Also after a step that says more may be pending: wait() then
        // returns at once.
        try
        {
            bus.wait();
        }
        catch (const Error&)
        {
            // The next processing step reports the connection's failure.
        }
    }
    // Reached only when processing returned a negative errno, which this reports.
    throw Error("sd_bus_process discard", r);
}

} // namespace bus
