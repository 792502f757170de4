// Compiled where the IPMI daemon's own header is found (pkg-config
// libipmid): the two functions that the provider calls must be declared
// there exactly as the project declares them, or the provider, built
// against the project's declaration, would call the daemon with another
// API. Only compiled; nothing of it is linked.
#include "ipmid/declared_api.hpp"

#include <ipmid/api.h>
#include <type_traits>

namespace
{

// A type of the project's declaration as the daemon's header names it: the
// one type of the declaration's own, the privilege enumeration, becomes the
// daemon's; pointer and function types are mapped part by part; every other
// type is a standard one and stays as it is.
template <typename T>
struct AsDaemon
{
    using type = T;
};

template <>
struct AsDaemon<declared_api::CommandPrivilege>
{
    using type = ::CommandPrivilege;
};

template <typename T>
struct AsDaemon<T*>
{
    using type = typename AsDaemon<T>::type*;
};

template <typename Result, typename... Arguments>
struct AsDaemon<Result(Arguments...)>
{
    using type =
        typename AsDaemon<Result>::type(typename AsDaemon<Arguments>::type...);
};

template <typename T>
using AsDaemonT = typename AsDaemon<T>::type;

static_assert(
    std::is_same_v<decltype(&::ipmi_register_callback),
                   AsDaemonT<decltype(&declared_api::ipmi_register_callback)>>,
    "the IPMI daemon declares ipmi_register_callback otherwise");
static_assert(
    std::is_same_v<
        decltype(&::ipmid_get_sd_bus_connection),
        AsDaemonT<decltype(&declared_api::ipmid_get_sd_bus_connection)>>,
    "the IPMI daemon declares ipmid_get_sd_bus_connection otherwise");

// The privilege levels that the provider passes: the same values, in a type
// of the same size.
static_assert(sizeof(::CommandPrivilege) ==
                  sizeof(declared_api::CommandPrivilege),
              "the IPMI daemon's privilege levels are of another size");
constexpr bool samePrivilege(::CommandPrivilege daemon,
                             declared_api::CommandPrivilege declared)
{
    return static_cast<int>(daemon) == static_cast<int>(declared);
}
static_assert(
    samePrivilege(::PRIVILEGE_CALLBACK, declared_api::PRIVILEGE_CALLBACK) &&
        samePrivilege(::PRIVILEGE_USER, declared_api::PRIVILEGE_USER) &&
        samePrivilege(::PRIVILEGE_OPERATOR, declared_api::PRIVILEGE_OPERATOR) &&
        samePrivilege(::PRIVILEGE_ADMIN, declared_api::PRIVILEGE_ADMIN) &&
        samePrivilege(::PRIVILEGE_OEM, declared_api::PRIVILEGE_OEM),
    "the IPMI daemon numbers the privilege levels otherwise");

} // namespace
