/*
 * A blocking client of the bridge's dummy-interface socket, plus helpers that find the bridge's
 * and the daemon's processes and adjust descriptor limits. The client connects on construction,
 * writes whole encoded requests, and collects received bytes in received_. receiveResponse takes
 * one decoded frame at a time from received_ and keeps any surplus for the next call. Every wait
 * goes through receiveMore, which throws when nothing arrives before the deadline and returns
 * false once the peer has closed, so a timeout stays distinct from a disconnect.
 */
#include "dummy_socket_client.hpp"

#include "bus/bus.hpp"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace dummy_socket
{

namespace
{

constexpr auto socketPath = "/tmp/.ipmi_dummy";

std::system_error systemError(const char* what)
{
    return std::system_error(errno, std::generic_category(), what);
}

} // namespace

DummySocketClient::DummySocketClient()
    : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    if (fd_ < 0)
    {
        throw systemError("socket");
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
        0)
    {
        // errno is captured in the exception before close can overwrite it.
        auto failure = systemError("connect");
        close(fd_);
        throw failure;
    }
}

// The moved-from client holds -1, so its destructor closes nothing.
DummySocketClient::DummySocketClient(DummySocketClient&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), received_(std::move(other.received_))
{
}

DummySocketClient::~DummySocketClient()
{
    if (fd_ >= 0)
    {
        close(fd_);
    }
}

void DummySocketClient::sendBytes(const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        const ssize_t count =
            send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0)
        {
            throw systemError("send");
        }
        sent += count;
    }
}

// Stops at the first send that would block or fails, so a test can fill the socket buffers of a
// server that is not reading and learn how many bytes went out.
size_t DummySocketClient::sendWhatFits(const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        const ssize_t count =
            send(fd_, bytes.data() + sent, bytes.size() - sent,
                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count <= 0)
        {
            break;
        }
        sent += count;
    }
    return sent;
}

void DummySocketClient::sendRequest(const kcsbridge::dummy::Request& request)
{
    sendBytes(kcsbridge::dummy::encodeRequest(request));
}

kcsbridge::dummy::Response
DummySocketClient::exchange(const kcsbridge::dummy::Request& request,
                            std::chrono::milliseconds deadline)
{
    sendRequest(request);
    return receiveResponse(deadline);
}

kcsbridge::dummy::Response
DummySocketClient::receiveResponse(std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true)
    {
        // A frame that arrived together with the previous one is decoded here without waiting.
        if (auto decoded = kcsbridge::dummy::decodeResponse(received_))
        {
            received_.erase(received_.begin(),
                            received_.begin() + decoded->size);
            return decoded->frame;
        }
        if (!receiveMore(end))
        {
            throw std::runtime_error("the bridge closed the connection");
        }
    }
}

bool DummySocketClient::closedByDaemon(std::chrono::milliseconds deadline)
{
    // True only for an orderly close with no unread bytes; data still arriving gives false, and
    // silence until the deadline throws.
    return !receiveMore(std::chrono::steady_clock::now() + deadline) &&
           received_.empty();
}

void DummySocketClient::sayBye(std::chrono::milliseconds deadline)
{
    sendRequest({.netfn = kcsbridge::dummy::byeNetfn,
                 .lun = 0,
                 .cmd = kcsbridge::dummy::byeCmd,
                 .targetCmd = 0,
                 .data = {}});
    const auto end = std::chrono::steady_clock::now() + deadline;
    // Drains until the bridge closes the session after bye; if the session stays open past the
    // deadline, receiveMore throws.
    while (receiveMore(end))
    {
    }
}

bool DummySocketClient::receiveMore(std::chrono::steady_clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    // Anything other than one ready descriptor, whether a timeout or a poll interrupted by a
    // signal, throws.
    if (left.count() <= 0 ||
        poll(&ready, 1, static_cast<int>(left.count())) != 1)
    {
        throw std::runtime_error("nothing from the bridge in time");
    }
    uint8_t buffer[4096];
    const ssize_t count = recv(fd_, buffer, sizeof(buffer), 0);
    // Zero means the peer closed; a receive error is treated the same way.
    if (count <= 0)
    {
        return false;
    }
    received_.insert(received_.end(), buffer, buffer + count);
    return true;
}

pid_t DummySocketClient::serverPid() const
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    {
        throw systemError("getsockopt SO_PEERCRED");
    }
    return peer.pid;
}

kcsbridge::dummy::Request probeRequest()
{
    // A request of the probe netfn 0x2C, which the bridge refuses, carrying one zero data byte.
    return {.netfn = 0x2C, .lun = 0, .cmd = 0x00, .targetCmd = 0, .data = {0}};
}

pid_t bridgePid()
{
    // Opens a session only to read the peer's pid, then ends it with bye so that the bridge is
    // left holding no session of this client.
    DummySocketClient client;
    const pid_t pid = client.serverPid();
    client.sayBye();
    return pid;
}

pid_t daemonPid()
{
    auto bus = bus::Bus::openSystem();
    auto call =
        bus.newMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    call.append(std::string("xyz.openbmc_project.Ipmi.Host"));
    // Asks the bus which process owns the IPMI daemon's name.
    return static_cast<pid_t>(bus.call(call).read<uint32_t>());
}

void raiseOwnDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
    {
        throw systemError("getrlimit");
    }
    // Raising the soft limit up to the hard limit needs no privilege.
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
    {
        throw systemError("setrlimit");
    }
}

// Lowers another process's soft descriptor limit, keeping its hard limit; the destructor restores
// the earlier soft limit.
DescriptorLimit::DescriptorLimit(pid_t pid, size_t soft) : pid_(pid)
{
    rlimit earlier{};
    if (prlimit(pid, RLIMIT_NOFILE, nullptr, &earlier) != 0)
    {
        throw systemError("prlimit");
    }
    earlierSoft_ = earlier.rlim_cur;
    hard_ = earlier.rlim_max;
    const rlimit lowered{soft, earlier.rlim_max};
    if (prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr) != 0)
    {
        throw systemError("prlimit");
    }
}

DescriptorLimit::~DescriptorLimit()
{
    const rlimit earlier{earlierSoft_, hard_};
    // The result is ignored because a destructor must not throw, and the process may already have
    // exited.
    prlimit(pid_, RLIMIT_NOFILE, &earlier, nullptr);
}

} // namespace dummy_socket
