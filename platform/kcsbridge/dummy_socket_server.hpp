#pragma once

#include "kcsbridge/dummy_wire.hpp"
#include "kcsbridge/host_forwarder.hpp"
#include "loop/event_loop.hpp"
#include "loop/unique_fd.hpp"

#include <system_error>

#include <chrono>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kcsbridge
{

constexpr auto dummySocketPath = "/tmp/.ipmi_dummy";

// The host's side of the channel, as ipmitool's "-I dummy" interface
// speaks it: a Unix stream socket whose clients send request frames and get
// one response frame each, in order. Each request goes to the IPMI daemon
// through the forwarder; ipmitool's probe of netfn 0x2C is refused here, and
// the "bye" request ends a client's session. Clients are served side by
// side, so one that stalls mid-frame, or whose request the daemon is slow to
// answer, holds up nobody else; one that disconnects or sends garbage only
// loses its own session.
//
// Under floods the bridge stays bounded: clients are accepted and served a
// bounded batch per wake-up, an ended session gives back its descriptor,
// memory and pending call at once, a session reads nothing more while a
// request of its own waits for its answer or its response waits to be sent,
// so it holds at most one frame and one chunk, and when no descriptor is
// left for a new client the server stops accepting (reported once) until one
// is free again.
class DummySocketServer
{
  public:
    // Listens at `path`, replacing a socket left there by an earlier run.
    // Throws std::system_error when it cannot.
    DummySocketServer(loop::EventLoop& loop, std::filesystem::path path,
                      HostForwarder& forwarder);
    DummySocketServer(const DummySocketServer&) = delete;
    DummySocketServer& operator=(const DummySocketServer&) = delete;
    // Stops listening and removes the socket file.
    ~DummySocketServer();

  private:
    class Session;

    void acceptClients();
    void serveReadySessions();
    // The daemon's reply to the request that session `fd` waits on.
    void answered(int fd, sd_bus_message* reply);
    void endSession(int fd);
    void pauseAccepting(const std::system_error& failure);
    void resumeAccepting();

    std::filesystem::path path_;
    HostForwarder& forwarder_;
    loop::UniqueFd listener_;
    // The epoll set of the sessions' sockets.
    loop::UniqueFd sessionPoll_;
    // Declared before the watches, whose callbacks use them.
    std::unordered_map<int, std::unique_ptr<Session>> sessions_;
    std::vector<uint8_t> receiveBuffer_;
    loop::IoWatch listenerWatch_;
    loop::IoWatch sessionsWatch_;
    loop::Timer acceptRetry_;
    bool accepting_ = true;
    // Set from the report of a failing accept until the backlog is drained.
    bool shortageReported_ = false;
    std::chrono::milliseconds retryDelay_;
};

} // namespace kcsbridge
