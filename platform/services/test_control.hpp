#pragma once

#include "bus/server.hpp"
#include "object_store.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace standin
{

// The test-control interface "xyz.openbmc_project.Test.Control" at
// "/xyz/openbmc_project/test/control", and the message filter behind it.
// The filter sees every method call before dispatch: it records the call,
// then applies an injected delay and an injected error reply. Calls to this
// interface and to the standard Peer and Introspectable interfaces are left
// alone.
//
// Methods:
//   Reset()                               back to the seed (through `reset`),
//                                         injections and the record cleared
//   InjectError(ssssu)                    interface, member, error name,
//                                         message, count
//   InjectPropertyError(sssssu)           Properties member ("Get", "Set"),
//                                         property interface, property,
//                                         error name, message, count: only
//                                         calls about that one property
//   InjectDelay(ssuu)                     interface, member, ms, count
//   InjectEnumeration(ssas)               property interface, property,
//                                         values: from then on a Set of that
//                                         property with any other string is
//                                         refused as a typed sdbusplus
//                                         service refuses it
//                                         (InvalidEnumString)
//   SetProperty(ossv), RemoveProperty(oss)
//   Calls() -> a(ossss)                   path, interface, member, signature,
//                                         arguments as JSON text
class TestControl
{
  public:
    using Reset = std::function<void()>;
    using Call = std::tuple<bus::ObjectPath, std::string, std::string,
                            std::string, std::string>;

    TestControl(bus::Bus& bus, ObjectStore& store, Reset reset);
    TestControl(const TestControl&) = delete;
    TestControl& operator=(const TestControl&) = delete;

  private:
    struct ErrorReply
    {
        std::string name;
        std::string message;
    };
    template <typename Effect>
    struct Injection
    {
        std::string interface;
        std::string member;
        // The call's first arguments must be these strings; none: any call.
        std::vector<std::string> leadingArguments;
        uint32_t remaining;
        Effect effect;
    };
    template <typename Effect>
    using Injections = std::list<Injection<Effect>>;

    // Returns true when the call was answered here; never throws.
    bool filter(bus::Message& message) noexcept;
    bool intercept(bus::Message& call);
    void injectError(std::string interface, std::string member,
                     std::vector<std::string> leadingArguments,
                     std::string name, std::string message, uint32_t count);
    // The effect of the first injection that matches, counted down.
    template <typename Effect>
    static std::optional<Effect>
    take(Injections<Effect>& injections, const std::string& interface,
         const std::string& member, const nlohmann::ordered_json& arguments);
    // Whether the call is a Set of an enumeration property with a string
    // that is none of its values.
    bool namesNoValue(const std::string& interface, const std::string& member,
                      const nlohmann::ordered_json& arguments) const;
    void reset();

    ObjectStore& store_;
    Reset resetServices_;
    std::vector<Call> calls_;
    Injections<ErrorReply> errors_;
    Injections<std::chrono::milliseconds> delays_;
    // (property interface, property) to the strings that it takes.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>>
        enumerations_;
    bus::Interface control_;
    bus::Filter filter_;
};

} // namespace standin
