#pragma once

// sd-bus as the judge of what a D-Bus string may hold: a text is appended to
// a message on a bus that is never connected to anyone, so nothing is sent.

#include "checks.hpp"

#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <memory>
#include <string>
#include <string_view>

namespace fuzz
{

namespace detail
{

struct BusDeleter
{
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct MessageDeleter
{
    void operator()(sd_bus_message* message) const
    {
        sd_bus_message_unref(message);
    }
};

// A bus on one end of a socket pair that nobody serves: sd-bus builds
// messages only on a started bus. The other end stays open for the whole
// run, so the bus never sees its peer go.
inline sd_bus* offlineBus()
{
    static const std::unique_ptr<sd_bus, BusDeleter> bus = []
    {
        int ends[2];
        require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
        sd_bus* created = nullptr;
        require(sd_bus_new(&created) >= 0);
        std::unique_ptr<sd_bus, BusDeleter> owned(created);
        require(sd_bus_set_fd(created, ends[0], ends[0]) >= 0);
        require(sd_bus_start(created) >= 0);
        return owned;
    }();
    return bus.get();
}

} // namespace detail

// Whether sd-bus takes `text` up to its first zero byte as a string; if it
// does, require() that the sealed message reads those bytes back unchanged.
inline bool busTakes(std::string_view text)
{
    sd_bus_message* created = nullptr;
    require(sd_bus_message_new_signal(detail::offlineBus(), &created,
                                      "/xyz/openbmc_project/fuzz",
                                      "xyz.openbmc_project.Fuzz", "Text") >= 0);
    const std::unique_ptr<sd_bus_message, detail::MessageDeleter> message(
        created);
    const std::string terminated(text);
    if (sd_bus_message_append_basic(created, 's', terminated.c_str()) < 0)
    {
        return false;
    }
    require(sd_bus_message_seal(created, 1, 0) >= 0);
    require(sd_bus_message_rewind(created, 1) >= 0);
    const char* read = nullptr;
    require(sd_bus_message_read_basic(created, 's', &read) > 0);
    require(read != nullptr && std::string_view(read) == terminated.c_str());
    return true;
}

// Whether `text` goes whole into a D-Bus string: sd-bus takes it, and no
// zero byte cuts it short.
inline bool isDBusText(std::string_view text)
{
    return text.find('\0') == std::string_view::npos && busTakes(text);
}

} // namespace fuzz
