/*
 * Reads the session privilege from execute options: no "privilege" option means Administrator, a
 * value that is not an int32 or lies outside Callback to OEM throws std::invalid_argument, and an
 * in-range int is cast to CommandPrivilege.
 */
#include "core/session_privilege.hpp"

#include <stdexcept>

namespace ipmid
{

CommandPrivilege sessionPrivilege(const ExecuteOptions& options)
{
    auto option = options.find("privilege");
    if (option == options.end())
    {
        return PRIVILEGE_ADMIN;
    }
    const auto* level = std::get_if<int32_t>(&option->second);
    if (level == nullptr)
    {
        throw std::invalid_argument("option privilege must be an int32");
    }
    if (*level < PRIVILEGE_CALLBACK || *level > PRIVILEGE_OEM)
    {
        throw std::invalid_argument("option privilege " +
                                    std::to_string(*level) +
                                    " is not a privilege level");
    }
    return static_cast<CommandPrivilege>(*level);
}

} // namespace ipmid
