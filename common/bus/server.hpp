#pragma once

#include "bus/bus.hpp"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace bus
{

// One interface of a server object at one path, registered as an sd-bus
// vtable. Members are declared first, then publish() registers them; the
// registration lasts until the object is destroyed.
//
// Handlers and getters may throw: a bus::Error goes out as the error reply of
// its name and message, any other std::exception as
// org.freedesktop.DBus.Error.Failed with its text.
class Interface
{
  public:
    // Reads the arguments from `call` and appends the results to `reply`.
    using MethodHandler = std::function<void(Message& call, Message& reply)>;
    using Getter = std::function<void(Message& reply)>;
    using Setter = std::function<void(Message& value)>;

    Interface(Bus& bus, std::string path, std::string name);
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    void addMethod(std::string member, std::string inSignature,
                   std::string outSignature, MethodHandler handler,
                   std::vector<std::string> inNames = {},
                   std::vector<std::string> outNames = {});

    // A method whose signature follows from the C++ function type. A result
    // of std::tuple<...> is sent as several return values.
    template <typename Result, typename... Args>
    void addMethod(std::string member, std::function<Result(Args...)> handler,
                   std::vector<std::string> inNames = {},
                   std::vector<std::string> outNames = {});

    // A property; without a setter it is read-only. Properties emit
    // PropertiesChanged (with the value) when emitChanged() names them.
    void addProperty(std::string member, std::string signature, Getter getter,
                     Setter setter = {});

    template <typename T>
    void addProperty(std::string member, std::function<T()> getter,
                     std::function<void(T)> setter = {});

    // Registers the vtable; no member may be added afterwards.
    void publish();

    // PropertiesChanged for the named properties, values from the getters.
    void emitChanged(const std::vector<std::string>& properties);

  private:
    struct MethodEntry
    {
        std::string member;
        std::string in;
        std::string out;
        std::string names;
        MethodHandler handler;
    };
    struct PropertyEntry
    {
        std::string member;
        std::string signature;
        Getter getter;
        Setter setter;
    };

    static int onMethod(sd_bus_message* call, void* userdata,
                        sd_bus_error* error);
    static int onGet(sd_bus* bus, const char* path, const char* interface,
                     const char* property, sd_bus_message* reply,
                     void* userdata, sd_bus_error* error);
    static int onSet(sd_bus* bus, const char* path, const char* interface,
                     const char* property, sd_bus_message* value,
                     void* userdata, sd_bus_error* error);

    Bus& bus_;
    std::string path_;
    std::string name_;
    // deques: the vtable points into these strings, which must not move.
    std::deque<MethodEntry> methods_;
    std::deque<PropertyEntry> properties_;
    std::vector<sd_bus_vtable> vtable_;
    Slot slot_;
};

namespace detail
{

template <typename Result>
void appendResult(Message& reply, const Result& result)
{
    if constexpr (IsTuple<Result>::value)
        std::apply([&](const auto&... r) { reply.append(r...); }, result);
    else
        reply.append(result);
}

template <typename Result>
std::string resultSignature()
{
    if constexpr (std::is_void_v<Result>)
        return {};
    else if constexpr (IsTuple<Result>::value)
    {
        auto whole = signatureOf<Result>();
        return whole.substr(1, whole.size() - 2);
    }
    else
        return signatureOf<Result>();
}

} // namespace detail

template <typename Result, typename... Args>
void Interface::addMethod(std::string member,
                          std::function<Result(Args...)> handler,
                          std::vector<std::string> inNames,
                          std::vector<std::string> outNames)
{
    MethodHandler raw =
        [handler = std::move(handler)](Message& call, Message& reply)
    {
        auto args = call.readAll<std::decay_t<Args>...>();
        if constexpr (std::is_void_v<Result>)
        {
            (void)reply;
            std::apply(handler, std::move(args));
        }
        else
        {
            detail::appendResult(reply, std::apply(handler, std::move(args)));
        }
    };
    addMethod(std::move(member), signaturesOf<std::decay_t<Args>...>(),
              detail::resultSignature<Result>(), std::move(raw),
              std::move(inNames), std::move(outNames));
}

template <typename T>
void Interface::addProperty(std::string member, std::function<T()> getter,
                            std::function<void(T)> setter)
{
    Getter rawGet = [getter = std::move(getter)](Message& reply)
    { reply.append(getter()); };
    Setter rawSet;
    if (setter)
    {
        rawSet = [setter = std::move(setter)](Message& value)
        { setter(value.read<T>()); };
    }
    addProperty(std::move(member), signatureOf<T>(), std::move(rawGet),
                std::move(rawSet));
}

} // namespace bus
