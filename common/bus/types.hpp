/*
 * Defines the compile-time mapping from C++ types to D-Bus signatures that Message and Interface
 * rely on. The Is* traits recognise the container templates, basicCode gives the single letter of
 * each basic type, and signatureOf combines these recursively. For example, std::map<std::string,
 * std::vector<int32_t>> becomes "a{sai}". A type outside the mapping fails to compile through
 * static_assert.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace bus
{

// A D-Bus object path ('o'), distinct from a plain string ('s').
struct ObjectPath
{
    // A separate type, so overloads and if constexpr branches can tell 'o' from 's'.
    std::string str;
    // Defaulted comparison lets an ObjectPath be a std::map key.
    auto operator<=>(const ObjectPath&) const = default;
};

namespace detail
{

template <typename T>
struct IsVector : std::false_type
{
};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type
{
};

template <typename T>
struct IsMap : std::false_type
{
};
template <typename K, typename V, typename C, typename A>
struct IsMap<std::map<K, V, C, A>> : std::true_type
{
};

template <typename T>
struct IsVariant : std::false_type
{
};
template <typename... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type
{
};

template <typename T>
struct IsTuple : std::false_type
{
};
template <typename... Ts>
struct IsTuple<std::tuple<Ts...>> : std::true_type
{
};
// A std::pair is treated as a tuple, so it maps to a two-member struct "(..)".
template <typename A, typename B>
struct IsTuple<std::pair<A, B>> : std::true_type
{
};

// The D-Bus type code of a basic type, or 0 when T is not basic.
template <typename T>
constexpr char basicCode()
{
    // Matches exact types only, so types not listed here, such as char or float, get 0 and count
    // as not basic.
    if constexpr (std::is_same_v<T, bool>)
        return 'b';
    else if constexpr (std::is_same_v<T, uint8_t>)
        return 'y';
    else if constexpr (std::is_same_v<T, int16_t>)
        return 'n';
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 'q';
    else if constexpr (std::is_same_v<T, int32_t>)
        return 'i';
    else if constexpr (std::is_same_v<T, uint32_t>)
        return 'u';
    else if constexpr (std::is_same_v<T, int64_t>)
        return 'x';
    else if constexpr (std::is_same_v<T, uint64_t>)
        return 't';
    else if constexpr (std::is_same_v<T, double>)
        return 'd';
    else if constexpr (std::is_same_v<T, std::string>)
        return 's';
    else if constexpr (std::is_same_v<T, ObjectPath>)
        return 'o';
    else
        return 0;
}

template <typename T>
constexpr bool isBasic = basicCode<T>() != 0;

} // namespace detail

// The D-Bus signature of a C++ type; std::monostate (an unreadable variant
// value) has the empty signature and is never sent.
template <typename T>
std::string signatureOf();

template <typename... Ts>
std::string signaturesOf()
{
    // Left fold from an empty string. With no types it yields "", which is the signature of a
    // method without arguments.
    return (std::string{} + ... + signatureOf<Ts>());
}

template <typename T>
std::string signatureOf()
{
    using U = std::decay_t<T>;
    // The tuple branch value-constructs U only to expand its element types, so each element type
    // must be default-constructible. The reference types that decltype gives are decayed again
    // inside signatureOf.
    if constexpr (detail::isBasic<U>)
        return std::string(1, detail::basicCode<U>());
    else if constexpr (std::is_same_v<U, std::monostate>)
        return {};
    else if constexpr (detail::IsVariant<U>::value)
        return "v";
    else if constexpr (detail::IsVector<U>::value)
        return "a" + signatureOf<typename U::value_type>();
    else if constexpr (detail::IsMap<U>::value)
        return "a{" + signatureOf<typename U::key_type>() +
               signatureOf<typename U::mapped_type>() + "}";
    else if constexpr (detail::IsTuple<U>::value)
        return "(" +
               std::apply([](auto&&... e)
                          { return signaturesOf<decltype(e)...>(); },
                          U{}) +
               ")";
    else
        static_assert(sizeof(U) == 0, "type has no D-Bus signature");
}

} // namespace bus
