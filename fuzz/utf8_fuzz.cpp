// The UTF-8 repair of host and script bytes. Input: any bytes. sd-bus itself
// is the judge: whatever the repair returns, sd-bus must take as a string and
// give back unchanged, and a text that sd-bus takes as it is must come out of
// the repair unchanged.
#include "checks.hpp"
#include "text/utf8.hpp"

#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace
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
using BusPtr = std::unique_ptr<sd_bus, BusDeleter>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageDeleter>;

// A bus on one end of a socket pair that nobody serves: messages can be
// built on it and nothing is ever sent. The other end stays open for the
// whole run, so the bus never sees its peer go.
sd_bus* offlineBus()
{
    static const BusPtr bus = []
    {
        int ends[2];
        fuzz::require(
            socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
        sd_bus* created = nullptr;
        fuzz::require(sd_bus_new(&created) >= 0);
        BusPtr owned(created);
        fuzz::require(sd_bus_set_fd(created, ends[0], ends[0]) >= 0);
        fuzz::require(sd_bus_start(created) >= 0);
        return owned;
    }();
    return bus.get();
}

// Whether sd-bus takes `text` (no zero byte in it) as a string argument; if
// it does, require that the sealed message reads back the same bytes.
bool busTakes(std::string_view text)
{
    sd_bus_message* created = nullptr;
    fuzz::require(sd_bus_message_new_signal(
                      offlineBus(), &created, "/xyz/openbmc_project/fuzz",
                      "xyz.openbmc_project.Fuzz", "Text") >= 0);
    const MessagePtr message(created);
    const std::string terminated(text);
    if (sd_bus_message_append_basic(created, 's', terminated.c_str()) < 0)
    {
        return false;
    }
    fuzz::require(sd_bus_message_seal(created, 1, 0) >= 0);
    fuzz::require(sd_bus_message_rewind(created, 1) >= 0);
    const char* read = nullptr;
    fuzz::require(sd_bus_message_read_basic(created, 's', &read) > 0);
    fuzz::require(read != nullptr && std::string_view(read) == text);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string repaired = text::toValidUtf8(input);
    fuzz::require(repaired.size() <= 3 * input.size());
    fuzz::require(text::toValidUtf8(repaired) == repaired);

    // A zero byte is kept and ends a D-Bus string, so each piece between
    // zero bytes is one text for sd-bus; the repair of the whole is the
    // repairs of the pieces joined by the zero bytes.
    std::string joined;
    std::string_view rest = input;
    while (true)
    {
        const size_t end = std::min(rest.find('\0'), rest.size());
        const std::string_view piece = rest.substr(0, end);
        const std::string pieceRepaired = text::toValidUtf8(piece);
        fuzz::require(busTakes(pieceRepaired));
        fuzz::require(busTakes(piece) == (pieceRepaired == piece));
        joined += pieceRepaired;
        if (end == rest.size())
        {
            break;
        }
        joined += '\0';
        rest.remove_prefix(end + 1);
    }
    fuzz::require(joined == repaired);
    return 0;
}
