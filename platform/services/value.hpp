#pragma once

#include "bus/message.hpp"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace standin
{

// Every property value the stand-in services can hold; on D-Bus a variant
// whose signature is that of the alternative held.
using Value =
    std::variant<bool, uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t,
                 uint64_t, double, std::string, bus::ObjectPath,
                 std::vector<std::string>, std::vector<uint8_t>,
                 std::map<std::string, std::string>>;

namespace detail
{
template <typename V>
struct WithUnknown;
template <typename... Ts>
struct WithUnknown<std::variant<Ts...>>
{
    using type = std::variant<std::monostate, Ts...>;
};
} // namespace detail

// A variant as read from a message: std::monostate stands for a value of a
// type outside Value.
using WireValue = detail::WithUnknown<Value>::type;

// The D-Bus signature of the alternative held ("b", "as", "a{ss}", ...).
std::string signatureOf(const Value& value);

// Appends the bare value (not wrapped in a variant).
void appendValue(bus::Message& message, const Value& value);

// Reads a bare value of `signature` at the read position. Throws bus::Error
// (org.freedesktop.DBus.Error.InvalidArgs) when no Value alternative has that
// signature, and bus::Error from the message when the value is not there.
Value readValue(bus::Message& message, const std::string& signature);

// The value of a variant read from a message. Throws bus::Error
// (org.freedesktop.DBus.Error.InvalidArgs) for a type outside Value.
Value fromWire(const WireValue& value);

// The value of a typed JSON form {"type": "<signature>", "value": <value>}.
// Throws std::invalid_argument naming what is wrong: an unknown type, a JSON
// value of the wrong kind, a number out of range or an invalid object path.
Value valueFromJson(const nlohmann::json& typed);

} // namespace standin
