#pragma once

#include <systemd/sd-bus.h>

#include <exception>
#include <string>

namespace bus
{

// The one error type of the bus layer: every failed sd-bus call, every error
// reply and every error a server handler wants to send surfaces as this.
class Error : public std::exception
{
  public:
    // A failed sd-bus call that returned the negative errno `result`.
    Error(std::string call, int result);
    // A failed call whose D-Bus error (an error reply, typically) is known.
    Error(std::string call, const sd_bus_error& error, int result);
    // An error with an explicit D-Bus name, as a server handler replies it.
    static Error reply(std::string name, std::string message);

    const std::string& call() const noexcept { return call_; }
    const std::string& name() const noexcept { return name_; }
    const std::string& message() const noexcept { return message_; }
    int errnoValue() const noexcept { return errno_; }

    // "<failing call>: <error name>: <error message>"
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    Error(std::string call, std::string name, std::string message,
          int errnoValue);

    std::string call_;
    std::string name_;
    std::string message_;
    int errno_;
    std::string text_;
};

// Throws Error(call, result) when `result` is negative; returns it otherwise.
int check(int result, const char* call);

} // namespace bus
