/*
 * Converts property values between the Value variant, D-Bus messages and typed JSON.
 * withAlternative walks Value's alternatives at compile time and compares each one's D-Bus
 * signature with a signature known only at run time. When one matches, it passes a typed null
 * pointer to a generic lambda, so the lambda learns the C++ type. readValue and valueFromJson both
 * dispatch this way: one reads from a message, the other checks the kind and range of a JSON value
 * through alternativeFromJson. Failures on the message side throw bus::Error InvalidArgs, and
 * failures on the JSON side throw std::invalid_argument.
 */
#include "value.hpp"

#include "names.hpp"

#include <systemd/sd-bus.h>

#include <stdexcept>
#include <utility>

namespace standin
{

namespace
{

// Unsigned JSON is checked first, because nlohmann also counts unsigned numbers as integers. A
// float such as 1.5, or a boolean, fails both tests and is reported as "expected an integer".
template <typename T>
T integerFromJson(const nlohmann::json& json)
{
    if (json.is_number_unsigned())
    {
        auto number = json.get<uint64_t>();
        // std::in_range compares across signedness, so 256 fails for uint8_t and -1 fails for
        // uint16_t instead of wrapping around.
        if (std::in_range<T>(number))
        {
            return static_cast<T>(number);
        }
    }
    else if (json.is_number_integer())
    {
        auto number = json.get<int64_t>();
        if (std::in_range<T>(number))
        {
            return static_cast<T>(number);
        }
    }
    else
    {
        throw std::invalid_argument("expected an integer, got " + json.dump());
    }
    // This is reached only when the number was an integer but did not fit T.
    throw std::invalid_argument("integer out of range: " + json.dump());
}

std::string stringFromJson(const nlohmann::json& json)
{
    if (!json.is_string())
    {
        throw std::invalid_argument("expected a string, got " + json.dump());
    }
    return json.get<std::string>();
}

template <typename T>
T alternativeFromJson(const nlohmann::json& json)
{
    // bool is checked before the integral branch because bool is itself an integral type.
    if constexpr (std::is_same_v<T, bool>)
    {
        if (!json.is_boolean())
        {
            throw std::invalid_argument("expected a boolean, got " +
                                        json.dump());
        }
        return json.get<bool>();
    }
    else if constexpr (std::is_integral_v<T>)
    {
        return integerFromJson<T>(json);
    }
    else if constexpr (std::is_same_v<T, double>)
    {
        // Any JSON number is accepted, so the integer 3 becomes 3.0.
        if (!json.is_number())
        {
            throw std::invalid_argument("expected a number, got " +
                                        json.dump());
        }
        return json.get<double>();
    }
    else if constexpr (std::is_same_v<T, std::string>)
    {
        return stringFromJson(json);
    }
    else if constexpr (std::is_same_v<T, bus::ObjectPath>)
    {
        auto text = stringFromJson(json);
        // sd-bus returns a positive value only for a valid path, so a path like "relative/path" is
        // refused.
        if (sd_bus_object_path_is_valid(text.c_str()) <= 0)
        {
            throw std::invalid_argument("invalid object path: " + text);
        }
        return bus::ObjectPath{text};
    }
    else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>)
    {
        if (!json.is_object())
        {
            throw std::invalid_argument("expected an object, got " +
                                        json.dump());
        }
        T map;
        // Every value in the object must be a string, otherwise stringFromJson throws.
        for (const auto& [key, element] : json.items())
        {
            map.emplace(key, stringFromJson(element));
        }
        return map;
    }
    else
    {
        // std::vector<std::string> and std::vector<uint8_t>
        if (!json.is_array())
        {
            throw std::invalid_argument("expected an array, got " +
                                        json.dump());
        }
        T elements;
        // Each element is converted with the element type's own rules. In "ay" [1, 300], for
        // example, 300 fails the uint8_t range check.
        for (const auto& element : json)
        {
            elements.push_back(
                alternativeFromJson<typename T::value_type>(element));
        }
        return elements;
    }
}

// Calls `action` with a null pointer of the Value alternative whose
// signature is `signature`; false when there is none.
template <typename Action, size_t index = 0>
bool withAlternative(const std::string& signature, Action&& action)
{
    // All alternatives were tried and none matched.
    if constexpr (index == std::variant_size_v<Value>)
    {
        return false;
    }
    else
    {
        using Alternative = std::variant_alternative_t<index, Value>;
        // The first alternative whose signature matches wins.
        if (bus::signatureOf<Alternative>() == signature)
        {
            // The pointer only carries the type; the action must not dereference it.
            action(static_cast<Alternative*>(nullptr));
            return true;
        }
        return withAlternative<Action, index + 1>(signature,
                                                  std::forward<Action>(action));
    }
}

} // namespace

std::string signatureOf(const Value& value)
{
    return std::visit([](const auto& held)
                      { return bus::signatureOf<decltype(held)>(); },
                      value);
}

void appendValue(bus::Message& message, const Value& value)
{
    // The held value is appended directly, with no variant wrapper around it.
    std::visit([&](const auto& held) { message.append(held); }, value);
}

Value readValue(bus::Message& message, const std::string& signature)
{
    Value value;
    // The template lambda gets T from the type of the null pointer and reads exactly that type.
    bool known = withAlternative(signature, [&]<typename T>(T*)
                                 { value = message.read<T>(); });
    if (!known)
    {
        throw bus::Error::reply(error::invalidArgs,
                                "Unsupported value type '" + signature + "'");
    }
    return value;
}

Value fromWire(const WireValue& value)
{
    return std::visit(
        []<typename T>(const T& held) -> Value
        {
            // std::monostate marks a variant whose type has no Value alternative. Every other
            // WireValue alternative is also a Value alternative, so it converts directly.
            if constexpr (std::is_same_v<T, std::monostate>)
            {
                throw bus::Error::reply(error::invalidArgs,
                                        "Unsupported value type in variant");
            }
            else
            {
                return held;
            }
        },
        value);
}

Value valueFromJson(const nlohmann::json& typed)
{
    // The shape is checked before the signature is looked up, so {"type": "s"} with no "value"
    // gets the shape error, not a type error.
    if (!typed.is_object() || !typed.contains("type") ||
        !typed.contains("value") || !typed.at("type").is_string())
    {
        throw std::invalid_argument(
            "expected {\"type\": signature, \"value\": value}, got " +
            typed.dump());
    }
    const auto signature = typed.at("type").get<std::string>();
    Value value;
    bool known =
        withAlternative(signature, [&]<typename T>(T*)
                        { value = alternativeFromJson<T>(typed.at("value")); });
    if (!known)
    {
        throw std::invalid_argument("unsupported type '" + signature + "'");
    }
    return value;
}

} // namespace standin
