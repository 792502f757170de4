/*
 * Builds bus::Error from a negative sd-bus result, from a filled sd_bus_error, or from an explicit
 * error name. The public routes all end in the private constructor, which stores the parts and
 * composes what() text. OwnedError frees each temporary sd_bus_error it holds when it goes out of
 * scope.
 */
#include "bus/error.hpp"

#include <cerrno>
#include <utility>

namespace bus
{

namespace
{

struct OwnedError
{
    sd_bus_error value = SD_BUS_ERROR_NULL;
    OwnedError() = default;
    OwnedError(const OwnedError&) = delete;
    OwnedError& operator=(const OwnedError&) = delete;
    ~OwnedError() { sd_bus_error_free(&value); }
};

std::string orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

Error::Error(std::string call, std::string name, std::string message,
             int errnoValue)
    : call_(std::move(call)), name_(std::move(name)),
      message_(std::move(message)), errno_(errnoValue)
{
    // An empty call, as reply() passes, leaves the text as "name: message".
    text_ = call_.empty() ? name_ : call_ + ": " + name_;
    text_ += ": " + message_;
}

Error::Error(std::string call, int result)
    : errno_(result < 0 ? -result : result)
{
    OwnedError error;
    // sd_bus_error_set_errno fills in a D-Bus error name and message for the errno; EIO stands in
    // when result is 0, so the error always gets a name.
    sd_bus_error_set_errno(&error.value, errno_ ? errno_ : EIO);
    *this = Error(std::move(call), orEmpty(error.value.name),
                  orEmpty(error.value.message), errno_);
}

Error::Error(std::string call, const sd_bus_error& error, int result)
    : Error(std::move(call), orEmpty(error.name), orEmpty(error.message),
            result < 0 ? -result : sd_bus_error_get_errno(&error))
{
    // An error with no name falls back to the errno-only constructor, so name and text are still
    // filled.
    if (name_.empty())
    {
        *this = Error(call_, result);
    }
}

Error Error::reply(std::string name, std::string message)
{
    OwnedError error;
    // The error is set only to learn the errno that sd-bus maps to this name.
    sd_bus_error_set_const(&error.value, name.c_str(), nullptr);
    int errnoValue = sd_bus_error_get_errno(&error.value);
    return Error({}, std::move(name), std::move(message), errnoValue);
}

int check(int result, const char* call)
{
    if (result < 0)
    {
        throw Error(call, result);
    }
    return result;
}

} // namespace bus
